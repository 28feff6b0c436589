// Rewriting the image macros of the interactive shader format.
#include "RynShaderIsf.h"

#include <cctype>
#include <map>

#include "RynLog.h"

namespace ryn::shader {

namespace {

// One kind of image macro. The terminator is ',' for the macros that take a coordinate after the
// image and ')' for those taking only the image. insertsCompanions chooses between inserting the
// three companion uniforms and inserting isf_FragNormCoord.
struct ImageMacro {
    const char *name;
    char terminator;  // ends the image name
    bool insertsCompanions;
    const char *replacement2d;
    const char *replacementRectangle;
};

// In this order: a later pass must not find text an earlier one wrote.
const ImageMacro imageMacros[] = {
    {"IMG_PIXEL", ',', true, "VVSAMPLER_2DBYPIXEL", "VVSAMPLER_2DRECTBYPIXEL"},
    {"IMG_NORM_PIXEL", ',', true, "VVSAMPLER_2DBYNORM", "VVSAMPLER_2DRECTBYNORM"},
    {"IMG_THIS_PIXEL", ')', false, "texture2D", "texture2DRect"},
    {"IMG_THIS_NORM_PIXEL", ')', false, "texture2D", "texture2DRect"},
};

// Rewrites one stage's text in place, pass by pass. The image-macro passes fill `images`, which
// declareSamplers reads, so declareSamplers must run after them.
class Expansion {
public:
    Expansion(std::string source, int stage, RynShaderIssues *issues, const ImageTargetLookup &targetFor)
        : text(std::move(source)), stage(stage), issues(issues), targetFor(targetFor) {}

    std::string run() {
        for (const ImageMacro &macro : imageMacros)
            expandImageMacro(macro);
        expandSizeMacro("IMG_SIZE", "_imgSize");
        expandSizeMacro("LIST_LENGTH", "_length");
        declareSamplers();
        return text;
    }

private:
    // Both forms carry the same text. An issue is filed with no line number; without `issues` the
    // format is logged with the argument substituted.
    void report(const std::string &message, const char *format, const std::string &argument) {
        if (issues)
            issues->addIssue(stage, RynShaderIssues::NoLine, message);
        else
            RynLog("RynShader", __LINE__, __func__, format, argument.c_str());
    }

    // The position of the "(" after the macro at `at`, or npos (reported) when something else follows it.
    size_t openingParenthesis(size_t at, const std::string &macro) {
        // Skips whitespace, so "IMG_PIXEL (" is accepted. p may run to the end of the text, and
        // that counts as a missing "(".
        size_t p = at + macro.size();
        while (p < text.size() && isspace(static_cast<unsigned char>(text[p])))
            ++p;
        if (p < text.size() && text[p] == '(') return p;
        report("Syntax error in " + macro + ": expected '('.", "Syntax error in %s: expected '('.", macro);
        return std::string::npos;
    }

    void expandImageMacro(const ImageMacro &macro) {
        const std::string name = macro.name;
        size_t at = text.find(name);
        while (at != std::string::npos) {
            size_t open = openingParenthesis(at, name);
            // The image argument is everything between "(" and the first terminator after it,
            // taken verbatim, spaces included.
            size_t end = open == std::string::npos ? std::string::npos : text.find(macro.terminator, open + 1);
            // With no "(" or no terminator, the occurrence stays as written and the search resumes
            // past it, so the loop still ends.
            if (end == std::string::npos) {
                at = text.find(name, at + name.size());
                continue;
            }
            const std::string image = text.substr(open + 1, end - open - 1);
            // targetFor is asked at every occurrence, and this occurrence's replacement follows
            // its own answer. Only the declaration uses the first answer stored in `images`.
            const bool rectangle = targetFor(image) == GL_TEXTURE_RECTANGLE;
            images.emplace(image, rectangle);  // the first occurrence of a name decides

            // Inserts at `end` before replacing at `at`, because `at` lies before `end` and stays
            // valid. Replacing first would shift `end` by the length difference. Example:
            // IMG_PIXEL(input, uv) on a 2D input becomes VVSAMPLER_2DBYPIXEL(input,
            // _input_imgRect, _input_imgSize, _input_flip, uv).
            if (macro.insertsCompanions)
                text.insert(end, ", _" + image + "_imgRect, _" + image + "_imgSize, _" + image + "_flip");
            else
                text.insert(end, ", isf_FragNormCoord");
            const std::string replacement = rectangle ? macro.replacementRectangle : macro.replacement2d;
            text.replace(at, name.size(), replacement);
            // Resumes after the replacement, so the rewritten name is not scanned again.
            at = text.find(name, at + replacement.size());
        }
    }

    // Replaces the whole call, parentheses included. IMG_SIZE(input) becomes _input_imgSize, and
    // LIST_LENGTH(points) becomes _points_length. The argument runs to the first ")" after "(".
    void expandSizeMacro(const std::string &name, const char *suffix) {
        size_t at = text.find(name);
        while (at != std::string::npos) {
            size_t open = openingParenthesis(at, name);
            size_t close = open == std::string::npos ? std::string::npos : text.find(')', open + 1);
            if (close == std::string::npos) {
                at = text.find(name, at + name.size());
                continue;
            }
            const std::string replacement = "_" + text.substr(open + 1, close - open - 1) + suffix;
            // The span covers the macro name, any spaces, the argument and both parentheses.
            text.replace(at, close + 1 - at, replacement);
            at = text.find(name, at + replacement.size());
        }
    }

    // Placeholders come in name order in the header, so that the first one found for "input" isn't "input2"'s.
    void declareSamplers() {
        // std::map iterates in name order. Each image's placeholder is replaced at its first
        // occurrence only. A placeholder for an image that no macro used stays a GLSL comment, so
        // that image is never declared.
        for (const auto &[image, rectangle] : images) {
            const std::string placeholder = "//uniform RynImage " + image;
            size_t at = text.find(placeholder);
            if (at == std::string::npos) {
                report("Unknown image \"" + image + "\".", "Unknown image \"%s\".", image);
                continue;
            }
            text.replace(at, placeholder.size(),
                         std::string("uniform ") + (rectangle ? "sampler2DRect" : "sampler2D") + " " + image);
        }
    }

    std::string text;
    const int stage;
    RynShaderIssues *const issues;
    // A reference, so the lookup must outlive this object. expandImageMacros keeps it alive by
    // using only a temporary Expansion.
    const ImageTargetLookup &targetFor;
    std::map<std::string, bool> images;  // name → whether it is sampled as a rectangle texture
};

}  // namespace

std::string expandImageMacros(const std::string &source, int stage, RynShaderIssues *issues,
                              const ImageTargetLookup &targetFor) {
    // The source is copied into the temporary, so the caller's string is left unchanged.
    return Expansion(source, stage, issues, targetFor).run();
}

}  // namespace ryn::shader
