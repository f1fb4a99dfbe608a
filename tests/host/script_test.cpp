// The host's script lines and value notations: a table of good lines with
// what they parse to, and one of bad lines with the message they give.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <sstream>

#include "host/extend.h"
#include "host/run.h"
#include "host/script.h"
#include "host/values.h"
#include "platform/strings/vtlstring.h"

using namespace evkhost;

namespace {

// One row of the good-line table. The value column holds the text after quotes are removed and
// escapes resolved, so @text="Line art" is expected as @text=Line art. An empty list column means
// the line had no "in" part. Rows for call and draw leave value and list empty, since their
// arguments land in other fields of Step.
struct GoodLine {
    const char* line;
    StepKind kind;
    const wchar_t* name;
    const wchar_t* value;
    const wchar_t* list;
};

TEST(ScriptParser, GoodLines) {
    const GoodLine cases[] = {
        {"set ThresholdValue 140", StepKind::Set, L"ThresholdValue", L"140", L""},
        {"  set   ThresholdValue\t140  ", StepKind::Set, L"ThresholdValue", L"140", L""},
        {"set ConvMethod @itemID=3", StepKind::Set, L"ConvMethod", L"@itemID=3", L""},
        {"set ConvMethod @text=\"Line art\"", StepKind::Set, L"ConvMethod", L"@text=Line art", L""},
        {"set UnitVal @index=2 in UnitsList", StepKind::Set, L"UnitVal", L"@index=2", L"UnitsList"},
        {"set Label \"a \\\"quoted\\\" text\"", StepKind::Set, L"Label", L"a \"quoted\" text", L""},
        {"set Label \"\"", StepKind::Set, L"Label", L"", L""},
        {"set Colour #ff8000", StepKind::Set, L"Colour", L"#ff8000", L""},
        {"check IsLineArt 1", StepKind::Check, L"IsLineArt", L"1", L""},
        {"check ConvMethod @itemID=0", StepKind::Check, L"ConvMethod", L"@itemID=0", L""},
        {"print ConvMethod", StepKind::Print, L"ConvMethod", L"", L""},
        {"call ResetConversion", StepKind::Call, L"ResetConversion", L"", L""},
        {"call OnZoom 10 20.5 -1", StepKind::Call, L"OnZoom", L"", L""},
        {"draw ResultPreviewImage out.png", StepKind::Draw, L"ResultPreviewImage", L"", L""},
        {"draw ResultPreviewImage \"my file.png\" 400 300 from PreviewImageList", StepKind::Draw,
         L"ResultPreviewImage", L"", L""},
        {"ok", StepKind::Ok, L"", L"", L""},
        {"cancel", StepKind::Cancel, L"", L"", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // A fresh Step for each row, so the empty strings expected for ok, cancel, print and call
        // are not leftovers of the row before.
        Step s;
        ASSERT_TRUE(ParseLine(c.line, Origin{"t.evk", 4}, s));
        EXPECT_EQ(s.kind, c.kind);
        EXPECT_EQ(s.name, c.name);
        EXPECT_EQ(s.value, c.value);
        EXPECT_EQ(s.listProperty, c.list);
        // Origin prints as file, colon, line; error messages start with the same text.
        EXPECT_EQ(s.origin.ToString(), "t.evk:4");
    }
}

TEST(ScriptParser, ArgumentsOfCallAndDraw) {
    // One Step serves every line of this test on purpose: ParseLine has to reset what an earlier
    // line left in it, not just fill in what the new line names.
    Step s;
    ASSERT_TRUE(ParseLine("call OnZoom 10 20.5 -1", Origin{"f", 1}, s));
    EXPECT_TRUE(s.hasArgs);
    EXPECT_DOUBLE_EQ(s.x, 10);
    EXPECT_DOUBLE_EQ(s.y, 20.5);
    EXPECT_EQ(s.direction, -1);
    ASSERT_TRUE(ParseLine("call ZoomToFitPreview", Origin{"f", 1}, s));
    // hasArgs was true after the OnZoom line, so this fails if ParseLine does not clear it.
    EXPECT_FALSE(s.hasArgs);

    ASSERT_TRUE(ParseLine("draw ResultPreviewImage \"my file.png\" 400 300 from PreviewImageList",
                          Origin{"f", 1}, s));
    EXPECT_EQ(s.path, L"my file.png");
    EXPECT_EQ(s.width, 400);
    EXPECT_EQ(s.height, 300);
    EXPECT_EQ(s.imageList, L"PreviewImageList");
    ASSERT_TRUE(ParseLine("draw SwatchName s.png from Swatches", Origin{"f", 1}, s));
    // The draw line before left 400 here; a draw without a size must bring it back to 0, the mark
    // for "no size given".
    EXPECT_EQ(s.width, 0);
    EXPECT_EQ(s.imageList, L"Swatches");
}

TEST(ScriptParser, BlankAndCommentLinesAreSkipped) {
    Step s;
    // False means there was nothing to parse, which is no error: a bad line throws ScriptError
    // instead. The lone "\r" is what a blank line of a CRLF file leaves once it is split at the
    // line feed.
    for (const char* line : {"", "   ", "\t", "# a comment", "   # indented comment", "\r"})
        EXPECT_FALSE(ParseLine(line, Origin{"f", 1}, s)) << line;
}

// One row of the bad-line table. The message is looked for inside ScriptError's detail, so a row
// pins the telling words and leaves the rest of the wording free.
struct BadLine {
    const char* line;
    const char* message; // a part of the message
};

TEST(ScriptParser, BadLinesNameTheirPlaceAndProblem) {
    const BadLine cases[] = {
        {"sett ThresholdValue 1", "did you mean \"set\""},
        {"frobnicate", "unknown step \"frobnicate\""},
        {"set", "the property name is missing"},
        {"set ThresholdValue", "the value is missing"},
        {"set Threshold-Value 3", "is not a property name"},
        {"set Label two words", "too many words"},
        {"set Label \"open quote", "a quote is not closed"},
        {"set Label \"bad \\n escape\"", "escapes"},
        {"set ConvMethod @=3", "is not a list item"},
        {"set ConvMethod @item ID=3", "too many words"},
        {"set ThresholdValue 3 in ConvMethodList", "goes with a list item"},
        {"set ConvMethod @itemID=3 on ConvMethodList", "too many words"},
        {"call", "the command name is missing"},
        {"call OnZoom 1 2", "no arguments or three"},
        {"call OnZoom a 2 1", "x and y must be numbers"},
        {"call OnZoom 1 2 1.5", "direction must be a whole number"},
        {"print", "the property name is missing"},
        {"print A B", "print takes one property name"},
        {"check IsLineArt", "the value is missing"},
        {"draw ResultPreviewImage", "the PNG file name is missing"},
        {"draw ResultPreviewImage out.png 0 300", "width and height"},
        {"draw ResultPreviewImage out.png 400", "expected [width height]"},
        {"draw ResultPreviewImage out.png 400 300 to List", "expected [width height]"},
        {"check ConvMethod @itemID=0 in ConvMethodList", "takes no \"in <ListProperty>\""},
        {"ok now", "ok takes no arguments"},
        {"cancel 1", "cancel takes no arguments"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Step s;
        // The failure mark is reached when ParseLine returns at all, whether true or false, so a
        // bad line that is silently skipped fails too. ADD_FAILURE does not end the test, and the
        // remaining rows still run.
        try {
            ParseLine(c.line, Origin{"bad.evk", 7}, s);
            ADD_FAILURE() << "parsed";
        } catch (const ScriptError& e) {
            EXPECT_NE(std::string(e.what()).find("bad.evk:7: "), std::string::npos) << e.what();
            // The place is searched for in what() and the problem in detail, because detail
            // carries no place.
            EXPECT_NE(e.detail.find(c.message), std::string::npos) << e.detail;
        }
    }
}

// A message that quotes a script's bytes prints whole: control characters
// (a NUL above all, which would end the printed text) are shown escaped.
TEST(ScriptParser, MessagesShowControlCharactersEscaped) {
    // The length is given because the literal holds a NUL, where a plain C string would end. The
    // literal is split after \0 because \042 would be read as a single octal escape, a quote mark,
    // in place of a NUL followed by "42".
    const std::string quoted("\"1\0"
                             "42\x01\x7f\" is not a number\nnext line\tand a tab",
                             44);
    const ScriptError e(Origin{"s.evk", 3}, quoted);
    // The NUL becomes \x00 and the text 42 follows it, hence \x0042. Line feed and tab stay as
    // they are, since they only lay out the message.
    EXPECT_EQ(std::string(e.what()), "s.evk:3: \"1\\x0042\\x01\\x7f\" is not a number\nnext line\tand a tab");
    // The prefix "s.evk:3: " is 9 characters long, so detail must be the escaped text as well, not
    // the raw bytes.
    EXPECT_EQ(e.detail, std::string(e.what()).substr(9));
}

TEST(ScriptParser, WholeScriptCollectsEveryBadLineAndStepsAfterTheEnd) {
    // The script opens with a UTF-8 byte order mark, which must be dropped or the first word would
    // not be "set".
    std::istringstream in("\xEF\xBB\xBFset ThresholdValue 140\n"
                          "# comment\n"
                          "bogus line\n"
                          "ok\n"
                          "print ThresholdValue\n");
    std::vector<ScriptError> errors;
    std::vector<Step> steps = ParseScript(in, "s.evk", errors);
    // The steps are set, ok and print. The bad line adds an error without stopping the parse, and
    // the comment adds neither, yet both count in the line numbers, so the bad line is 3.
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].origin.line, 1);
    EXPECT_EQ(steps[1].kind, StepKind::Ok);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].origin.line, 3);
    CheckStepOrder(steps, errors);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1].origin.line, 5);
    EXPECT_NE(errors[1].detail.find("after \"ok\""), std::string::npos);
}

TEST(ScriptNames, NearestNamesByEditDistance) {
    EXPECT_EQ(EditDistance(L"ThresholdValue", L"ThresholdValue"), 0u);
    EXPECT_EQ(EditDistance(L"TresholdValue", L"ThresholdValue"), 1u);
    EXPECT_EQ(EditDistance(L"thresholdvalue", L"ThresholdValue"), 0u); // case is ignored
    EXPECT_EQ(EditDistance(L"", L"abc"), 3u);
    std::vector<std::wstring> names = {L"IntensityValue", L"ThresholdValue", L"AngleVal", L"IsLineArt"};
    // "TreshholdValue" is two edits from "ThresholdValue": an h put in after the T and one of the
    // doubled h's taken out. The 2 caps how many names come back, nearest first.
    auto near = NearestNames(L"TreshholdValue", names, 2);
    ASSERT_EQ(near.size(), 2u);
    EXPECT_EQ(near[0], L"ThresholdValue");
    // The last argument limits the distance. No name contains a z, so each is at least 8 edits
    // away, far beyond 2.
    EXPECT_TRUE(NearestNames(L"zzzzzzzz", names, 3, 2).empty());
}

TEST(ScriptValues, NumbersParseExactly) {
    int i;
    unsigned u;
    double d;
    bool b;
    EXPECT_TRUE(ParseIntValue(L"-42", i));
    EXPECT_EQ(i, -42);
    EXPECT_FALSE(ParseIntValue(L"1.5", i));
    EXPECT_FALSE(ParseIntValue(L"12abc", i));
    // Too large for a 32-bit int: the parser must refuse it, not clip or wrap it.
    EXPECT_FALSE(ParseIntValue(L"99999999999", i));
    EXPECT_FALSE(ParseIntValue(L"", i));
    EXPECT_FALSE(ParseIntValue(L" 1", i));
    // 4294967295 is 2^32 - 1, the largest 32-bit unsigned value. The -1 below must not wrap round
    // to it, as strtoul would let it.
    EXPECT_TRUE(ParseUnsignedValue(L"4294967295", u));
    EXPECT_FALSE(ParseUnsignedValue(L"-1", u));
    EXPECT_TRUE(ParseDoubleValue(L"12.6", d));
    EXPECT_DOUBLE_EQ(d, 12.6);
    EXPECT_TRUE(ParseDoubleValue(L"-3e2", d));
    EXPECT_FALSE(ParseDoubleValue(L"nan", d));
    EXPECT_FALSE(ParseDoubleValue(L"inf", d));
    EXPECT_FALSE(ParseDoubleValue(L"1,5", d));
    // The && reads b only after the parse has succeeded.
    EXPECT_TRUE(ParseBoolValue(L"true", b) && b);
    EXPECT_TRUE(ParseBoolValue(L"0", b) && !b);
    EXPECT_FALSE(ParseBoolValue(L"yes", b));
    EXPECT_EQ(FormatDouble(140), "140");
    EXPECT_EQ(FormatDouble(12.5), "12.5");
    EXPECT_EQ(FormatDouble(0.1), "0.1");
}

// Every finite double the host prints reads back to itself, subnormal ones
// too; what is no finite double is refused.
TEST(ScriptValues, EveryPrintedDoubleReadsBack) {
    for (double v : {0.0, -0.0, 1e-310, -4.9e-324, std::numeric_limits<double>::denorm_min(),
                     std::numeric_limits<double>::min(), std::numeric_limits<double>::max(),
                     std::numeric_limits<double>::lowest(), 0.1, 1.0 / 3.0, 12.5, -140.0}) {
        SCOPED_TRACE(FormatDouble(v));
        // 42 is not among the tested values, so a parser that returns true without storing a
        // result is caught.
        double back = 42;
        ASSERT_TRUE(ParseDoubleValue(VtlPlatform::FromUtf8(FormatDouble(v)), back));
        // Compared by bytes because -0.0 == 0.0 holds, and a lost sign would pass an ordinary
        // comparison.
        EXPECT_EQ(std::memcmp(&back, &v, sizeof v), 0);
    }
    // 1e-400 lies below the smallest subnormal and is refused, not rounded to 0; 1e400 and -1e999
    // overflow and are refused, not turned into infinity.
    for (const wchar_t* bad : {L"1e-400", L"1e400", L"inf", L"nan", L"-1e999"}) {
        double d;
        EXPECT_FALSE(ParseDoubleValue(bad, d)) << VtlPlatform::ToUtf8(bad);
    }
}

TEST(ScriptValues, ColoursInEveryNotationReadBack) {
    // The shown column is the one spelling FormatColour gives, whatever the notation read: #FF8000
    // comes back as rgb(255,128,0), spaces go and HLS turns lower case. Refused rows sit just past
    // a limit, such as 256 for rgb, 101 for cmyk and 360 for a hue, or have a wrong count of parts
    // or digits.
    struct Case {
        const wchar_t* text;
        bool ok;
        const char* shown;
    } cases[] = {
        {L"#FF8000", true, "rgb(255,128,0)"},
        {L"rgb(1, 2, 3)", true, "rgb(1,2,3)"},
        {L"gray(128)", true, "gray(128)"},
        {L"cmyk(0,100,50,10)", true, "cmyk(0,100,50,10)"},
        {L"hsb(359,100,0)", true, "hsb(359,100,0)"},
        {L"HLS(10,20,30)", true, "hls(10,20,30)"},
        {L"none", true, "none"},
        {L"cmy(0,128,255)", true, "cmy(0,128,255)"},
        {L"cmyk255(1,2,3,255)", true, "cmyk255(1,2,3,255)"},
        {L"bw(1)", true, "bw(1)"},
        {L"bw(0)", true, "bw(0)"},
        {L"lab(5000,-1250,300)", true, "lab(5000,-1250,300)"},
        {L"rgb(256,0,0)", false, ""},
        {L"cmy(0,0,256)", false, ""},
        {L"bw(2)", false, ""},
        {L"lab(10001,0,0)", false, ""},
        {L"rgb(1,2)", false, ""},
        {L"cmyk(0,0,0,101)", false, ""},
        {L"hsb(360,0,0)", false, ""},
        {L"#12345", false, ""},
        {L"#12345g", false, ""},
        {L"red", false, ""},
        {L"rgb(1,,3)", false, ""},
    };
    for (const auto& c : cases) {
        CLR_COLORSPEC colour;
        EXPECT_EQ(ParseColour(c.text, colour), c.ok) << VtlPlatform::ToUtf8(c.text);
        if (c.ok) {
            EXPECT_EQ(FormatColour(colour), c.shown);
        }
    }
}

// A dialog's own step and option, registered from a file of its own, as the
// host's files register theirs.
std::string ParsePick(const std::vector<std::wstring>& words, Step& step) {
    // The words include the step's own name, so two arguments make three words. The returned text
    // is the error, and an empty one means the step is good.
    if (words.size() != 3) return "give x and y";
    step.args = {words[1], words[2]};
    return {};
}
// Constructing the object is what registers the step. At namespace scope that happens before any
// test runs, and the object outlives the Steps that point to it.
const StepType kPickStep{{"pick", "pick <x> <y>", "picks the colour under x y", ParsePick, nullptr, nullptr}};
const OptionType kModeOption{{"--probe-mode", "N", "runs the probe mode", nullptr}};

TEST(Extensions, RegisteredStepsAndOptionsParseAndShowInHelp) {
    Step s;
    ASSERT_TRUE(ParseLine("pick 10 20", Origin{"t", 1}, s));
    EXPECT_EQ(s.kind, StepKind::Custom);
    // The Step points to the registered object itself, which is how a custom step is told from
    // another.
    EXPECT_EQ(s.custom, &kPickStep);
    EXPECT_EQ(s.args, (std::vector<std::wstring>{L"10", L"20"}));
    try {
        ParseLine("pick 10", Origin{"t", 2}, s);
        ADD_FAILURE() << "a bad registered step parsed";
    } catch (const ScriptError& e) {
        // ParseLine puts the place and the step's name before the text ParsePick returned.
        EXPECT_EQ(std::string(e.what()), "t:2: pick: give x and y");
    }
    try {
        ParseLine("pik 1 2", Origin{"t", 3}, s);
        ADD_FAILURE() << "an unknown step parsed";
    } catch (const ScriptError& e) {
        // Registered names take part in the spelling hints beside the host's own.
        EXPECT_NE(std::string(e.what()).find("did you mean \"pick\"?"), std::string::npos) << e.what();
    }
    EXPECT_NE(ScriptSyntaxHelp().find("pick <x> <y>\n        picks the colour under x y"), std::string::npos);

    const char* argv[] = {"evkhost", "--probe-mode", "3", "--dialog", "1bit"};
    Options o;
    std::ostringstream err;
    ASSERT_TRUE(ParseOptions(5, const_cast<char**>(argv), o, err)) << err.str();
    // Values of registered options are kept by full name, dashes included; the host's own, such as
    // --dialog, go to fields of their own.
    EXPECT_EQ(o.extra.at("--probe-mode"), "3");
    EXPECT_EQ(o.dialog, "1bit");
    EXPECT_NE(UsageText().find("--probe-mode N"), std::string::npos);

    // A registered name that is the host's own, or registered twice, is found.
    EXPECT_TRUE(RegistrationClashes({"set"}, {"--help"}).empty());
    // The arguments stand for the host's own names and are compared with what is registered.
    // Passing "pick" and "--probe-mode" as if the host owned them makes both clash, the step
    // reported before the option.
    auto clashes = RegistrationClashes({"pick"}, {"--probe-mode"});
    ASSERT_EQ(clashes.size(), 2u);
    EXPECT_EQ(clashes[0], "the registered step \"pick\" is one of the host's own");
    EXPECT_EQ(clashes[1], "the registered option \"--probe-mode\" is one of the host's own");
}

} // namespace
