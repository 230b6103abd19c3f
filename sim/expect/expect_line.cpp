/*
 * Turns one expect line into an Expectation. wordsOf() splits the line, parseExpectLine() reads
 * the time and the kind, and a reader for that kind takes its words in order from a shared Reader,
 * which must be used up at the end. Mistakes in the wording are thrown as a ParseError that begins
 * with the line's place. Regular expressions are compiled and pictures fetched during parsing,
 * through the ExpectReferences passed in, so their errors belong to the line as well.
 */
#include "sim/expect/expect_line.h"

#include <re2/re2.h>
#include <string.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "sim/expect/expect_references.h"
#include "sim/expect/expect_screen.h"
#include "sim/outputs/log_format.h"
#include "sim/scenario/durations.h"
#include "sim/scenario/parse_error.h"
#include "sim/scenario/printable.h"
#include "sim/scenario/vcd_pins.h"

namespace {

// RE2's reason, named in the terms of what the user wrote where it refuses
// something other engines take.
std::string whyRefused(const re2::RE2& re)
{
    // The piece of the expression RE2 stumbled over; the cases below tell from it which construct
    // was meant.
    const std::string& arg = re.error_arg();
    switch (re.error_code()) {
    case re2::RE2::ErrorBadEscape:
        // Exactly a backslash and a digit from 1 to 9, such as \1; other bad escapes fall through
        // to RE2's own words.
        if (arg.size() == 2 && arg[1] >= '1' && arg[1] <= '9') {
            return "a backreference, " + arg + ", is not taken: it cannot be matched in linear time";
        }
        break;
    case re2::RE2::ErrorMissingParen:
    case re2::RE2::ErrorBadPerlOp:
        // Both error codes can stand for a lookaround, so the start of the piece decides.
        for (const char* look : {"(?=", "(?!", "(?<"}) {
            if (arg.compare(0, strlen(look), look) == 0) {
                return "a lookaround, " + printable(arg, 8) + "...), is not taken: it cannot be matched in linear time";
            }
        }
        break;
    case re2::RE2::ErrorRepeatSize:
        return "a repeat above {1000}, or repeats nested to more than 1000 in all, is not taken (" +
               printable(arg, 40) + ")";
    case re2::RE2::ErrorPatternTooLarge:
        return "too large: compiled, it needs more than " + std::to_string(Pattern::kMaxMemory >> 10) + " KiB";
    default: break;
    }
    return re.error().empty() ? "not taken" : printable(re.error(), 120);
}

}  // namespace

Pattern::Pattern(const std::string& expression)
{
    re2::RE2::Options options;
    // The reason goes into the exception below, so RE2 need not log it too.
    options.set_log_errors(false);
    options.set_encoding(re2::RE2::Options::EncodingLatin1);  // bytes, as the log writes them
    // Only whether it matches is asked, so parentheses just group.
    options.set_never_capture(true);
    // Bounds what one expression may cost; beyond it RE2 reports ErrorPatternTooLarge, which
    // whyRefused() words with this limit.
    options.set_max_mem(kMaxMemory);
    compiled_ = std::make_unique<re2::RE2>(expression, options);
    if (!compiled_->ok()) {
        throw std::runtime_error(whyRefused(*compiled_));
    }
}

// Defined here, where RE2 is a complete type, as deleting compiled_ requires.
Pattern::~Pattern() = default;

bool Pattern::foundIn(const std::string& text) const
{
    // Matches anywhere in the text; an expression that must cover all of it needs ^ and $.
    return re2::RE2::PartialMatch(text, *compiled_);
}

namespace {

struct Word {
    std::string text;
    // Keeps a quoted "within" apart from the keyword: Reader::nextIs() accepts unquoted words
    // only.
    bool quoted = false;
};

// Words split at white space; "..." is one word whatever it holds, with \"
// and \\ for a quote and a backslash; '#' outside quotes starts a comment.
std::vector<Word> wordsOf(const std::string& line, const std::string& where)
{
    std::vector<Word> words;
    const std::string space = " \t\r\v\f";
    for (size_t at = 0; at < line.size();) {
        char c = line[at];
        if (space.find(c) != std::string::npos) {
            at++;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            Word w{"", true};
            for (at++;; at++) {
                if (at >= line.size()) {
                    throw ParseError(where + ": a quote is not closed");
                }
                if (line[at] == '"') break;
                if (line[at] == '\\' && at + 1 < line.size() && (line[at + 1] == '"' || line[at + 1] == '\\')) at++;
                w.text += line[at];
            }
            at++;
            // Without this, "a"b would silently become two words.
            if (at < line.size() && space.find(line[at]) == std::string::npos && line[at] != '#') {
                throw ParseError(where + ": a quoted word must end at white space");
            }
            words.push_back(w);
        } else {
            // A quote in the middle of an unquoted word is an ordinary character, but '#' ends the
            // word even without a space: page#3 gives "page" and a comment.
            size_t stop = line.find_first_of(space + "#", at);
            if (stop == std::string::npos) stop = line.size();
            words.push_back({line.substr(at, stop - at), false});
            at = stop;
        }
    }
    return words;
}

// What a message repeats of each word of an expect line, at most.
constexpr size_t kSaidWordBytes = 80;

const char kForms[] =
    "text OBJ \"TEXT\"|matching \"REGEX\" [within D], [no] command \"REGEX\" within|for D, [no] beep within|for D, "
    "[no] click within|for D, [no] alarm [drawn] within|for D, page N, standby within D, pin NAME high|low, "
    "screen FILE.png [tolerance N]";

// Hands out the words one by one. Each kind's reader takes what it needs, and fail() puts the
// line's place in front of every message.
class Reader {
public:
    Reader(std::vector<Word> words, const std::string& where) : words_(std::move(words)), where_(where) {}

    bool done() const { return next_ >= words_.size(); }
    bool nextIs(const char* word) const { return !done() && !words_[next_].quoted && words_[next_].text == word; }
    const Word& take(const std::string& what)
    {
        // next_ starts at 2 and grows by one for each word taken, so next_ - 1 is the word before
        // the gap.
        if (done()) fail("expected " + what + " after " + quoted(words_[next_ - 1].text));
        return words_[next_++];
    }
    std::string quotedWord(const std::string& what)
    {
        const Word& w = take(what);
        if (!w.quoted) fail(what + " must be in double quotes, as in \"" + w.text + "\"");
        return w.text;
    }
    vb::Cycles duration(const char* keyword)
    {
        const Word& k = take(std::string("'") + keyword + " D'");
        // A quoted keyword is refused too, in line with nextIs().
        if (k.quoted || k.text != keyword) fail("expected '" + std::string(keyword) + " D', not " + quoted(k.text));
        return parseDuration(take("a duration").text, "us,ms,s,m,h", where_ + ": " + keyword);
    }
    void end()
    {
        if (!done()) fail(quoted(words_[next_].text) + " after a whole expectation");
    }
    [[noreturn]] void fail(const std::string& why) const { throw ParseError(where_ + ": " + why); }
    const std::string& where() const { return where_; }

private:
    std::vector<Word> words_;
    std::string where_;
    size_t next_ = 2;  // after the time and "expect"
};

void readWindow(Reader& r, Expectation& e)
{
    // "for" says that nothing may happen throughout the time, "within" that something must happen
    // at some point in it; the wrong keyword is an error.
    e.window = r.duration(e.absent ? "for" : "within");
}

// A quoted regular expression, compiled once for every line that gives it.
void readPattern(Reader& r, Expectation& e, ExpectReferences& references)
{
    e.text = r.quotedWord("a regular expression");
    if (e.text.find('\0') != std::string::npos) r.fail("a regular expression cannot hold a NUL byte");
    try {
        // Equal expressions are to share one compiled Pattern, so it is asked from references and
        // not built here.
        e.pattern = references.pattern(e.text);
    } catch (const std::length_error& full) {
        // std::length_error is not a std::runtime_error, so it needs its own handler; its message
        // is passed on as it is, without blaming the expression.
        r.fail(full.what());
    } catch (const std::runtime_error& error) {
        r.fail(quoted(e.text) + " is not a regular expression (" + error.what() + ")");
    }
}

void readText(Reader& r, Expectation& e, ExpectReferences& references)
{
    e.object = r.take("an object's name").text;
    if (e.object.empty() || e.object.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") !=
                                std::string::npos) {
        r.fail(quoted(e.object) + " is not an object's name (letters, digits and _)");
    }
    if (r.nextIs("matching")) {
        r.take("matching");
        readPattern(r, e, references);
    } else {
        e.text = r.quotedWord("the text");
    }
    // With nothing after the text it is checked at its time only; otherwise a window must follow.
    e.instant = r.done();
    if (!e.instant) readWindow(r, e);
}

void readCommand(Reader& r, Expectation& e, ExpectReferences& references)
{
    readPattern(r, e, references);
    readWindow(r, e);
}

void readPin(Reader& r, Expectation& e)
{
    std::string name = r.take("a pin's name").text;
    while (e.wire < kVcdWireCount && name != vcdWireName(e.wire)) e.wire++;
    // The search stops at the first wire of that name; reaching kVcdWireCount means that none has
    // it.
    if (e.wire == kVcdWireCount) r.fail(quoted(name) + " is not a pin (" + vcdWireNames() + ")");
    std::string level = r.take("high or low").text;
    if (level != "high" && level != "low") r.fail(quoted(level) + " is not high or low");
    e.high = level == "high";
    e.instant = true;
}

void readScreen(Reader& r, Expectation& e, const std::string& folder, ExpectReferences& references)
{
    std::string path = r.take("a PNG file").text;
    if (path.empty()) r.fail("the picture's file name is empty");
    // A relative path is taken from `folder`: "a.png" with the folder "runs" becomes "runs/a.png",
    // while "/x/a.png" stays as it is.
    e.picture = path[0] == '/' || folder.empty() ? path : folder + "/" + path;
    if (r.nextIs("tolerance")) {
        r.take("tolerance");
        e.tolerance = parseUnsigned(r.take("a number of pixels").text, UINT32_MAX, r.where() + ": tolerance");
    }
    try {
        e.reference = references.picture(e.picture, r.where());
    } catch (const std::runtime_error& error) {
        r.fail(error.what());
    }
    e.instant = true;
}

}  // namespace

Expectation parseExpectLine(const std::string& line, const std::string& where, const std::string& folder,
                            ExpectReferences& references)
{
    std::vector<Word> words = wordsOf(line, where);
    Expectation e;
    e.where = where;
    // The caller must pass a line with at least its time; the second word is skipped here without
    // a look, as Reader starts at the third.
    e.time = parseDuration(words.at(0).text, "ms,s,m,h", where + ": time");
    // As the messages quote it: each word as the log writes text, cut.
    for (size_t i = 2; i < words.size(); i++) {
        std::string word = words[i].text;
        if (words[i].quoted) {
            std::string escaped;
            // Puts back the backslash that wordsOf() took off before a quote, so the message shows
            // the quote as it was typed.
            for (char c : word) escaped += c == '"' ? std::string("\\\"") : std::string(1, c);
            word = "\"" + asLogged(escaped, kSaidWordBytes) + "\"";
        } else {
            word = asLogged(word, kSaidWordBytes);
        }
        e.said += (i > 2 ? " " : "") + word;
    }
    // The words are moved away here, so e.said has to be complete before this.
    Reader r(std::move(words), where);
    if (r.done()) r.fail(std::string("expected what to expect: ") + kForms);
    e.absent = r.nextIs("no");
    if (e.absent) r.take("no");
    std::string kind = r.take("what not to expect (command, beep, click or alarm)").text;
    static const struct {
        const char* name;
        Expectation::Kind kind;
        bool negatable;
    } kinds[] = {
        {"text", Expectation::Kind::Text, false},     {"command", Expectation::Kind::Command, true},
        {"beep", Expectation::Kind::Beep, true},      {"click", Expectation::Kind::Click, true},
        {"alarm", Expectation::Kind::Alarm, true},
        {"page", Expectation::Kind::Page, false},     {"standby", Expectation::Kind::Standby, false},
        {"pin", Expectation::Kind::Pin, false},       {"screen", Expectation::Kind::Screen, false},
    };
    const auto* found = std::find_if(std::begin(kinds), std::end(kinds), [&](const auto& k) { return kind == k.name; });
    if (found == std::end(kinds)) r.fail(quoted(kind) + " is not an expectation (" + kForms + ")");
    // Only kinds that happen as events can be forbidden over a window; a text, page, pin, screen
    // or standby line with "no" is refused.
    if (e.absent && !found->negatable) r.fail("'no " + kind + "' is not an expectation: only command, beep, click and alarm take 'no'");
    e.kind = found->kind;
    switch (e.kind) {
    case Expectation::Kind::Text: readText(r, e, references); break;
    case Expectation::Kind::Command: readCommand(r, e, references); break;
    case Expectation::Kind::Alarm:
        if (r.nextIs("drawn")) {
            r.take("drawn");
            // "drawn" has no entry of its own in the table: it is a variant of alarm, and works
            // with "no" as well.
            e.kind = Expectation::Kind::AlarmDrawn;
        }
        readWindow(r, e);
        break;
    case Expectation::Kind::Beep:
    case Expectation::Kind::Click:
    case Expectation::Kind::AlarmDrawn:
    case Expectation::Kind::Standby: readWindow(r, e); break;
    case Expectation::Kind::Page:
        e.page = int(parseUnsigned(r.take("a page number").text, 255, where + ": page"));
        e.instant = true;
        break;
    case Expectation::Kind::Pin: readPin(r, e); break;
    case Expectation::Kind::Screen: readScreen(r, e, folder, references); break;
    }
    // Rejects leftovers: "page 3 within 5s" fails at "within", because a page is checked at one
    // instant.
    r.end();
    return e;
}
