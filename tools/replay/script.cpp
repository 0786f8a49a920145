/*
 * Turns a run into text and back: a header with a version, a seed, then lines that each give a
 * frame count, a pointer position, held keys and events. Reading cuts off comments, splits a line
 * into tokens, checks them and appends the frames, joining equal neighbours; the first mistake
 * ends it with a ScriptError that names the line. Writing uses the same table of event names, so
 * both directions agree on the words.
 */
#include "replay/script.h"

#include <charconv>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string_view>

namespace mw {

namespace {

constexpr std::string_view HEADER = "murkwane-script";
constexpr int VERSION = 1;

struct EventName {
    std::string_view name;
    Event event;
};

// Searched by name when parsing and by event when writing, so a new event needs its entry only
// here. Key::other merely fills the field for kinds that carry no key.
const EventName EVENT_NAMES[] = {
    {"key:space", {Event::Type::key_down, Key::space}},
    {"key:r", {Event::Type::key_down, Key::r}},
    {"key:a", {Event::Type::key_down, Key::a}},
    {"key:d", {Event::Type::key_down, Key::d}},
    {"key:escape", {Event::Type::key_down, Key::escape}},
    {"key:p", {Event::Type::key_down, Key::p}},
    {"key:m", {Event::Type::key_down, Key::m}},
    {"pad:start", {Event::Type::key_down, Key::start}},
    {"key:other", {Event::Type::key_down, Key::other}},
    {"press", {Event::Type::mouse_down, Key::other}},
    {"release", {Event::Type::mouse_up, Key::other}},
    {"focus-lost", {Event::Type::focus_lost, Key::other}},
    {"quit", {Event::Type::quit, Key::other}},
};

bool same_event(const Event& a, const Event& b) {
    // Only a key press carries a key; the other kinds ignore the field.
    return a.type == b.type && (a.type != Event::Type::key_down || a.key == b.key);
}

// An event without an entry is written as key:other, and so reads back as a press of that key and
// not as itself.
std::string_view event_name(const Event& event) {
    for (const EventName& known : EVENT_NAMES)
        if (same_event(known.event, event)) return known.name;
    return "key:other";
}

[[noreturn]] void fail(std::uint64_t line, const std::string& message) {
    throw ScriptError("line " + std::to_string(line) + ": " + message);
}

// from_chars takes no leading blank or plus sign, and for an unsigned Int no minus either.
// Overflow sets ec, and a rest such as the x in "12x" leaves ptr short of end; both are refused.
template <typename Int>
bool parse_int(std::string_view text, Int& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc{} && ptr == end;
}

// The tokens are views into line and last only as long as its characters do. Counting '\r' as a
// blank lets files with Windows line ends read the same.
std::vector<std::string_view> split(std::string_view line) {
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
        if (j > i) tokens.push_back(line.substr(i, j - i));
        i = j;
    }
    return tokens;
}

Point parse_pointer(std::string_view text, std::uint64_t line) {
    const std::size_t comma = text.find(',');
    Point p;
    // Only the first comma splits, so "10,20,5" leaves "20,5" for y, which is no whole number and
    // fails.
    if (comma == std::string_view::npos || !parse_int(text.substr(0, comma), p.x) ||
        !parse_int(text.substr(comma + 1), p.y))
        fail(line, "pointer must be X,Y in whole pixels, not '" + std::string(text) + "'");
    return p;
}

// Expects both flags to be false on entry: a flag already set is how a letter given twice, as in
// "aa", is noticed. "ad" and "da" mean the same.
void parse_held(std::string_view text, FrameInput& input, std::uint64_t line) {
    if (text == "-") return;
    for (char c : text) {
        bool* held = c == 'a' ? &input.held_a : c == 'd' ? &input.held_d : nullptr;
        if (!held || *held)
            fail(line, "held keys must be '-' or some of 'a' and 'd', not '" +
                           std::string(text) + "'");
        *held = true;
    }
}

Event parse_event(std::string_view text, std::uint64_t line) {
    for (const EventName& known : EVENT_NAMES)
        if (known.name == text) return known.event;
    fail(line, "unknown event '" + std::string(text) + "'");
}

}  // namespace

bool operator==(const FrameInput& a, const FrameInput& b) {
    if (a.pointer != b.pointer || a.held_a != b.held_a || a.held_d != b.held_d ||
        a.events.size() != b.events.size())
        return false;
    for (std::size_t i = 0; i < a.events.size(); ++i)
        if (!same_event(a.events[i], b.events[i])) return false;
    return true;
}

// Joins equal neighbours: 3 frames and then 2 more with the same input become one run of 5. A
// count of 0 or less adds nothing. The events belong to every frame of a run, not to its first
// alone.
void InputScript::append(const FrameInput& input, long long count) {
    if (count <= 0) return;
    if (!runs.empty() && runs.back().input == input) {
        runs.back().count += count;
    } else {
        runs.push_back({count, input});
    }
}

long long InputScript::frame_count() const {
    long long total = 0;
    for (const ScriptRun& run : runs) total += run.count;
    return total;
}

InputScript parse_script(std::istream& in) {
    InputScript script;
    bool has_header = false;
    bool has_seed = false;
    long long total = 0;
    std::string text;
    for (std::uint64_t line = 1; std::getline(in, text); ++line) {
        if (line > MAX_SCRIPT_LINES)
            fail(line, "the script runs past " + std::to_string(MAX_SCRIPT_LINES) + " lines");
        std::string_view view = text;
        view = view.substr(0, view.find('#'));
        const std::vector<std::string_view> tokens = split(view);
        if (tokens.empty()) continue;

        if (!has_header) {
            int version = 0;
            if (tokens[0] != HEADER || tokens.size() != 2 || !parse_int(tokens[1], version))
                fail(line, "a script begins with '" + std::string(HEADER) + " " +
                               std::to_string(VERSION) + "'");
            if (version != VERSION)
                fail(line, "version " + std::to_string(version) + " is not understood");
            has_header = true;
            continue;
        }
        if (tokens[0] == "seed") {
            if (has_seed) fail(line, "the seed is given twice");
            if (tokens.size() != 2 || !parse_int(tokens[1], script.seed))
                fail(line, "seed must be one whole number from 0 to 2^64-1");
            has_seed = true;
            continue;
        }
        if (!has_seed) fail(line, "the seed must come before the first frame");

        if (tokens.size() < 3) fail(line, "a frame line is: COUNT X,Y HELD [EVENTS...]");
        long long count = 0;
        if (!parse_int(tokens[0], count) || count < 1)
            fail(line, "frame count must be a whole number of at least 1, not '" +
                           std::string(tokens[0]) + "'");
        // Compared by subtraction because total + count could overflow for a huge count; total
        // never passes the limit, so the difference is never negative.
        if (count > MAX_SCRIPT_FRAMES - total)
            fail(line, "the script runs past " + std::to_string(MAX_SCRIPT_FRAMES) + " frames");
        total += count;

        if (tokens.size() - 3 > MAX_FRAME_EVENTS)
            fail(line, "a frame holds at most " + std::to_string(MAX_FRAME_EVENTS) + " events, not " +
                           std::to_string(tokens.size() - 3));
        FrameInput input;
        input.pointer = parse_pointer(tokens[1], line);
        parse_held(tokens[2], input, line);
        for (std::size_t i = 3; i < tokens.size(); ++i)
            input.events.push_back(parse_event(tokens[i], line));
        script.append(input, count);
    }
    // getline stops alike at the end and on a read error. This is asked first, so a broken read is
    // not reported as an empty script.
    if (in.bad()) throw ScriptError("the script could not be read");
    if (!has_header) throw ScriptError("empty script: it needs a header and a seed");
    if (!has_seed) throw ScriptError("the script has no seed");
    return script;
}

InputScript load_script(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw ScriptError("cannot open " + path);
    try {
        return parse_script(in);
    } catch (const ScriptError& error) {
        throw ScriptError(path + ": " + error.what());
    }
}

void write_script(std::ostream& out, const InputScript& script) {
    out << HEADER << ' ' << VERSION << '\n';
    out << "seed " << script.seed << '\n';
    out << "# frames  pointer    held  events\n";
    for (const ScriptRun& run : script.runs) {
        const FrameInput& in = run.input;
        std::string held;
        if (in.held_a) held += 'a';
        if (in.held_d) held += 'd';
        // An empty field would vanish when the line is split, and the first event would be taken
        // for the held keys.
        if (held.empty()) held = "-";
        // A stream of its own keeps std::left from sticking to the caller's, and lets the padding
        // at the end be cut off.
        std::ostringstream line;
        line << std::left << std::setw(8) << run.count << "  " << std::setw(9)
             << (std::to_string(in.pointer.x) + "," + std::to_string(in.pointer.y)) << "  "
             << std::setw(4) << held;
        for (const Event& event : in.events) line << "  " << event_name(event);
        std::string text = line.str();
        text.erase(text.find_last_not_of(' ') + 1);
        out << text << '\n';
    }
}

void save_script(const std::string& path, const InputScript& script) {
    std::ofstream out(path);
    if (out) write_script(out, script);
    // Closing flushes what is still buffered, so a full disk may show up only now; a file that
    // never opened fails the same test below.
    out.close();
    if (!out) throw ScriptError("cannot write " + path);
}

}  // namespace mw
