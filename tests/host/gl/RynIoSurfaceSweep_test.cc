// Segments left behind by senders that ended without their exit handlers: the header's creator record, the sweep
// that removes what provably-ended creators left, and the fatal-signal path that unlinks before the process dies.
// This program re-executes itself as the sender: main() below runs a helper role when its first argument names one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "GlTestSupport.h"
#include "HelperProcess.h"
#include "RynIoSurfacePool.h"
#include "RynIoSurfacePrivate.h"
#include "RynIoSurfaceSweep.h"
#include "RynLog.h"

namespace {

using ryn::test::Helper;

std::string segmentPath(uint32_t id) {
    char name[32];
    RynIoSurface_getSegmentName(id, name);
    return std::string("/dev/shm") + name;
}

bool segmentExists(uint32_t id) {
    struct stat status;
    return lstat(segmentPath(id).c_str(), &status) == 0;
}

// An ID whose segment doesn't exist.
uint32_t unusedId() {
    uint32_t id = 0;
    while (id == 0 || segmentExists(id))
        if (getrandom(&id, sizeof id, 0) != static_cast<ssize_t>(sizeof id)) id = 0;
    return id;
}

// A process ID nobody has now: a child that has ended and been reaped.
uint32_t endedPid() {
    pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return static_cast<uint32_t>(child);
}

// --- Helper roles, run in a separate process --------------------------------------------------------

// Makes a published surface, one in use and a free one, prints their IDs and waits for a line. With "abort" or
// "fault" it then dies of that (without a core file); otherwise it exits normally.
int holdSurfaces(const char *ending) {
    uint32_t ids[3] = {};
    RynGlContext_perform([&](RynGlContext context) {
        GLuint texture = 0;
        RynIoSurfaceRef published = RynIoSurfacePool_use(context, 8, 8, &texture);
        RynIoSurfaceRef inUse = RynIoSurfacePool_use(context, 8, 8, &texture);
        RynIoSurfaceRef spare = RynIoSurfacePool_use(context, 9, 9, &texture);
        ids[0] = RynIoSurfacePool_getId(published);
        ids[1] = RynIoSurfacePool_getId(inUse);
        ids[2] = RynIoSurfacePool_getId(spare);
        RynIoSurfacePool_disuse(published, true);
        RynIoSurfacePool_disuse(spare, false);
    });
    printf("%u %u %u\n", ids[0], ids[1], ids[2]);
    fflush(stdout);
    char line[8];
    if (!fgets(line, sizeof line, stdin)) return 1;
    struct rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (!strcmp(ending, "abort")) RynAssert(!"the test asks for an abort");
    if (!strcmp(ending, "fault")) *static_cast<volatile int *>(nullptr) = 1;
    return 0;
}

// --- Hand-made segments ----------------------------------------------------------------------------

struct MadeSegment {
    const char *description;
    mode_t mode;
    bool validMagic;
    bool endedCreator;      // the creator recorded is gone; otherwise none is recorded
    bool otherNamespace;    // recorded in a PID namespace not ours
    bool ownPidOtherStart;  // this process's ID, with a start time not ours (the ID was reused)
    bool removed;
};

// Writes a 4x4 segment of the case at `path`.
void makeSegmentAt(const std::string &path, const MadeSegment &made) {
    RynIoSurfaceHeader header{};
    memcpy(header.magic, made.validMagic ? RynIoSurface_magic : "NotRyn!", 8);
    header.version = RynIoSurface_version;
    header.headerSize = RynIoSurface_headerSize;
    header.width = header.height = 4;
    header.bytesPerRow = 16;
    header.pixelFormat = RynIoSurface_pixelFormatBgra8;
    const ryn::gl::ProcessIdentity self = ryn::gl::thisProcessIdentity();
    if (made.endedCreator) {
        header.creatorPid = endedPid();
        header.creatorStartTime = 12345;
        header.creatorPidNamespace = made.otherNamespace ? self.pidNamespace + 1 : self.pidNamespace;
    }
    if (made.ownPidOtherStart) {
        header.creatorPid = self.pid;
        header.creatorStartTime = self.startTime + 1;
        header.creatorPidNamespace = self.pidNamespace;
    }
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fchmod(fd, made.mode), 0);
    ASSERT_EQ(ftruncate(fd, RynIoSurface_headerSize + 64), 0);
    ASSERT_EQ(pwrite(fd, &header, sizeof header, 0), static_cast<ssize_t>(sizeof header));
    close(fd);
}

void makeSegment(uint32_t id, const MadeSegment &made) {
    makeSegmentAt(segmentPath(id), made);
}

// --- Tests ---------------------------------------------------------------------------------------

TEST(RynIoSurfaceSweep, SegmentsRecordTheirCreator) {
    RynGlContext_perform([](RynGlContext context) {
        GLuint texture = 0;
        RynIoSurfaceRef surface = RynIoSurfacePool_use(context, 4, 4, &texture);
        ASSERT_NE(surface, nullptr);
        RynIoSurfaceHeader header{};
        int fd = open(segmentPath(RynIoSurfacePool_getId(surface)).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pread(fd, &header, sizeof header, 0), static_cast<ssize_t>(sizeof header));
        close(fd);
        const ryn::gl::ProcessIdentity self = ryn::gl::thisProcessIdentity();
        EXPECT_EQ(header.creatorPid, static_cast<uint32_t>(getpid()));
        EXPECT_EQ(header.creatorStartTime, self.startTime);
        EXPECT_NE(header.creatorStartTime, 0u);
        EXPECT_EQ(header.creatorPidNamespace, self.pidNamespace);
        EXPECT_NE(header.creatorPidNamespace, 0u);
        EXPECT_EQ(header.reserved[0] | header.reserved[1], 0u);
        RynIoSurfacePool_disuse(surface, false);
    });
    RynIoSurfacePool_fini();
}

TEST(RynIoSurfaceSweep, ASenderKilledWithSigkillLeavesSegmentsThatTheSweepRemoves) {
    Helper sender = Helper::start({"--ryn-test-hold", "exit"});
    uint32_t ids[3] = {};
    ASSERT_EQ(fscanf(sender.output, "%u %u %u", &ids[0], &ids[1], &ids[2]), 3);
    kill(sender.pid, SIGKILL);
    int status = sender.waitForStatus();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // Nothing of the sender's could unlink them. Another test process that starts a pool sweeps too and may come
    // first, so only the end is certain: after a sweep, none is left.
    RynIoSurface_sweepOrphanedSegments();
    for (uint32_t id : ids)
        EXPECT_FALSE(segmentExists(id)) << "segment " << id << " is left behind";
}

TEST(RynIoSurfaceSweep, LiveSendersAndSegmentsNotProvablyOrphanedAreLeftAlone) {
    // A live sender in another process, and this one's own surface.
    Helper sender = Helper::start({"--ryn-test-hold", "exit"});
    uint32_t live[4] = {};
    ASSERT_EQ(fscanf(sender.output, "%u %u %u", &live[0], &live[1], &live[2]), 3);
    RynIoSurfaceRef own = nullptr;
    RynGlContext_perform([&](RynGlContext context) {
        GLuint texture = 0;
        own = RynIoSurfacePool_use(context, 4, 4, &texture);
    });
    ASSERT_NE(own, nullptr);
    live[3] = RynIoSurfacePool_getId(own);

    const MadeSegment cases[] = {
        {"no creator recorded", 0600, true, false, false, false, false},
        {"creator ended", 0600, true, true, false, false, true},
        {"creator's ID reused by another process", 0600, true, false, false, true, true},
        {"creator ended, but open to others", 0644, true, true, false, false, false},
        {"creator ended, but not a surface", 0600, false, true, false, false, false},
        {"creator in another PID namespace", 0600, true, true, true, false, false},
    };
    std::vector<uint32_t> made;
    for (const MadeSegment &c : cases) {
        made.push_back(unusedId());
        makeSegment(made.back(), c);
    }

    // Not regular files of their own: a link to an orphan elsewhere, and a FIFO (which mustn't block the sweep).
    const std::string outside = testing::TempDir() + "ryn-sweep-target-" + std::to_string(getpid());
    makeSegmentAt(outside, cases[1]);
    const uint32_t link = unusedId(), fifo = unusedId();
    ASSERT_EQ(symlink(outside.c_str(), segmentPath(link).c_str()), 0);
    ASSERT_EQ(mkfifo(segmentPath(fifo).c_str(), 0600), 0);
    // An orphan under a name that isn't quite a segment's (upper-case digits).
    char upper[16];
    snprintf(upper, sizeof upper, "%08X", unusedId() | 0xA0000000u);
    const std::string misnamed = std::string("/dev/shm/ryn-surface-") + upper;
    makeSegmentAt(misnamed, cases[1]);

    RynIoSurface_sweepOrphanedSegments();

    for (size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(cases[i].description);
        EXPECT_EQ(segmentExists(made[i]), !cases[i].removed);
        unlink(segmentPath(made[i]).c_str());
    }
    for (uint32_t id : live)
        EXPECT_TRUE(segmentExists(id)) << "live segment " << id;
    struct stat status;
    EXPECT_EQ(lstat(segmentPath(link).c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(access(outside.c_str(), F_OK), 0);
    EXPECT_TRUE(segmentExists(fifo));
    EXPECT_EQ(access(misnamed.c_str(), F_OK), 0);
    unlink(misnamed.c_str());
    unlink(segmentPath(link).c_str());
    unlink(outside.c_str());
    unlink(segmentPath(fifo).c_str());

    RynIoSurfacePool_disuse(own, false);
    RynIoSurfacePool_fini();
    EXPECT_FALSE(segmentExists(live[3]));
    ASSERT_EQ(write(sender.input, "go\n", 3), 3);
    EXPECT_EQ(sender.wait(), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(segmentExists(live[i]));
}

TEST(RynIoSurfaceSweep, ASenderThatCrashesOrAbortsUnlinksItsSegmentsOnTheWayOut) {
    const struct {
        const char *ending;
        int signal;
    } cases[] = {
        {"abort", SIGABRT},
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // A sanitizer takes SIGSEGV for its own report and exits in place of the process's handlers.
        {"fault", SIGSEGV},
#endif
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ending);
        Helper sender = Helper::start({"--ryn-test-hold", c.ending});
        uint32_t ids[3] = {};
        ASSERT_EQ(fscanf(sender.output, "%u %u %u", &ids[0], &ids[1], &ids[2]), 3);
        for (uint32_t id : ids)
            EXPECT_TRUE(segmentExists(id));
        ASSERT_EQ(write(sender.input, "go\n", 3), 3);
        int status = sender.waitForStatus();
        // It still dies of the signal, as it would have without the clean-up.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
        for (uint32_t id : ids) {
            EXPECT_FALSE(segmentExists(id)) << "segment " << id << " is left behind";
            unlink(segmentPath(id).c_str());
        }
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc >= 3 && !strcmp(argv[1], "--ryn-test-hold")) return holdSurfaces(argv[2]);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
