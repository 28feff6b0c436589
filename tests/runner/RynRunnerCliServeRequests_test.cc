// What the preview page may ask for: its messages read and checked, and the bounded queue to the driver.
#include <gtest/gtest.h>
#include <poll.h>

#include "RynRunnerServeRequests.h"

namespace {

using ryn::cli::PageRequest;
using Kind = ryn::cli::PageRequest::Kind;

TEST(RynRunnerCliServeRequestsTest, ReadsEveryRequest) {
    // One request is reused across the parses; each check reads only the fields that the kind just
    // parsed sets.
    PageRequest request;
    std::string error;
    ASSERT_TRUE(ryn::cli::parsePageRequest("{\"type\":\"time\",\"value\":2.5}", request, error)) << error;
    EXPECT_EQ(request.kind, Kind::time);
    // Exact equality is sound because 2.5 is exact in binary.
    EXPECT_EQ(request.number, 2.5);
    ASSERT_TRUE(ryn::cli::parsePageRequest("{\"type\":\"speed\",\"value\":-2}", request, error)) << error;
    EXPECT_EQ(request.number, -2);
    ASSERT_TRUE(ryn::cli::parsePageRequest("{\"type\":\"size\",\"width\":320,\"height\":200}", request, error));
    EXPECT_EQ(request.width, 320);
    EXPECT_EQ(request.height, 200);
    ASSERT_TRUE(ryn::cli::parsePageRequest("{\"type\":\"depth\",\"value\":8}", request, error)) << error;
    // A depth given as the number 8 is stored as the JSON text "\"8bpc\"", the same form the state
    // message carries for the colour-depth port.
    EXPECT_EQ(request.text, "\"8bpc\"");
    ASSERT_TRUE(ryn::cli::parsePageRequest("{\"type\":\"port\",\"name\":\"ChangeSpeed:speed\",\"value\":\"2\"}",
                                           request, error))
        << error;
    EXPECT_EQ(request.name, "ChangeSpeed:speed");
    // A port's value stays the JSON text the page sent ("2"), not a decoded number.
    EXPECT_EQ(request.text, "2");
    ASSERT_TRUE(ryn::cli::parsePageRequest("{\"type\":\"program\",\"text\":\"void main() {}\"}", request, error));
    EXPECT_EQ(request.text, "void main() {}");
    // These kinds carry no arguments; only the type member is needed.
    for (const char *simple : {"play", "pause", "ack"})
        EXPECT_TRUE(ryn::cli::parsePageRequest(std::string("{\"type\":\"") + simple + "\"}", request, error)) << simple;
}

// Each case pairs a message with a piece of the expected error text. An empty reason matches any
// error because find("") returns 0, so those cases only check that the message is refused with
// some reason. Trailing text after the object, a number given as a string, a speed beyond ±1000,
// sizes of 0 or above 4096 and a missing height are all refused. A program over 1 MB is refused,
// and so is one holding an escaped zero character, with the same message.
TEST(RynRunnerCliServeRequestsTest, RefusesWhatIsMalformedOrImpossible) {
    struct Case {
        std::string message;
        const char *reason;
    } cases[] = {
        {"", "one JSON object"},
        {"[1]", "one JSON object"},
        {"{\"type\":\"play\"} {}", "one JSON object"},
        {"{\"kind\":\"play\"}", "needs a \"type\""},
        {"{\"type\":\"jump\"}", "no request 'jump'"},
        {"{\"type\":\"time\"}", "time needs a number"},
        {"{\"type\":\"time\",\"value\":\"1\"}", "time needs a number"},
        {"{\"type\":\"speed\",\"value\":1e9}", "from -1000 to 1000"},
        {"{\"type\":\"size\",\"width\":0,\"height\":10}", ""},
        {"{\"type\":\"size\",\"width\":100000,\"height\":10}", ""},
        {"{\"type\":\"size\",\"width\":4097,\"height\":10}", "at most 4096x4096"},
        {"{\"type\":\"size\",\"width\":10}", "a width and a height"},
        {"{\"type\":\"depth\",\"value\":12}", ""},
        {"{\"type\":\"port\",\"name\":\"ChangeSpeed:speed\",\"value\":\"fast\"}", "not a JSON value"},
        {"{\"type\":\"program\",\"text\":\"" + std::string((1 << 20) + 1, 'x') + "\"}", "at most 1 MB"},
        {"{\"type\":\"program\",\"text\":\"a\\u0000b\"}", "at most 1 MB"},
    };
    for (const Case &item : cases) {
        PageRequest request;
        std::string error;
        // substr(0, 60) keeps the failure output short when the message is the megabyte program.
        EXPECT_FALSE(ryn::cli::parsePageRequest(item.message, request, error)) << item.message.substr(0, 60);
        EXPECT_FALSE(error.empty());
        EXPECT_NE(error.find(item.reason), std::string::npos) << error;
    }
}

TEST(RynRunnerCliServeRequestsTest, TheQueueIsBoundedAndRingsTheDoorbell) {
    ryn::cli::Doorbell doorbell;
    // The capacity is 2, so the third push below must fail.
    ryn::cli::RequestQueue queue(2, doorbell);
    PageRequest request;
    request.kind = Kind::play;
    EXPECT_TRUE(queue.push(request));
    request.kind = Kind::pause;
    EXPECT_TRUE(queue.push(request));
    // A full queue refuses the new request rather than dropping an old one: both earlier requests
    // still pop below.
    EXPECT_FALSE(queue.push(request)) << "a full queue refuses";
    // The doorbell's descriptor reads as ready once a request is pushed; a timeout of 0 makes poll
    // check without waiting.
    struct pollfd item = {doorbell.descriptor(), POLLIN, 0};
    EXPECT_EQ(poll(&item, 1, 0), 1);
    // Clearing the doorbell empties only the doorbell, not the queue: both requests are still
    // taken below, so a reader has to pop until pop returns false.
    doorbell.clear();
    EXPECT_EQ(poll(&item, 1, 0), 0);
    PageRequest taken;
    ASSERT_TRUE(queue.pop(taken));
    // Requests come out in the order they were pushed.
    EXPECT_EQ(taken.kind, Kind::play);
    ASSERT_TRUE(queue.pop(taken));
    EXPECT_EQ(taken.kind, Kind::pause);
    EXPECT_FALSE(queue.pop(taken));
}

}  // namespace
