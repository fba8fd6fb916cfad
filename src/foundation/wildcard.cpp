/*
 * Compiles patterns into node graphs and runs them with a backtracking matcher. A pattern first
 * passes through Wildcard_ConvertRegexp, which checks syntax and rewrites "+", then through
 * Compile, which emits nodes for atoms, anchors, tag and group brackets, ends with an END node and
 * shares identical classes; file-name wildcards are first turned into an anchored pattern. Run
 * walks nodes from node 0, taking nNext on a hit and nAlternative on a miss, and pops saved retry
 * points when a path fails. The stack, group progress counters, tag positions of the last match
 * and deepest stack use are module-wide, and the tag readers at the end read whatever the latest
 * run left.
 */
#include "foundation/wildcard.h"

#include <algorithm>
#include <cstring>

namespace {

// Buffer sizes of the two text rewrites. The wildcard buffer holds any
// wildcard of up to 258 characters ("^", two per character, "$", terminator).
constexpr int32_t WILDCARD_CONVERT_SIZE = 523;
constexpr int32_t WILDCARD_REGEXP_SIZE = 520;

// Flag bits masked off a node type; kinds and character codes use other bits, so masking leaves
// the bare kind or character code.
constexpr int32_t WILDCARD_FLAGS = WILDCARD_FLAG_REPEAT | WILDCARD_FLAG_OPTIONAL | WILDCARD_FLAG_GROUPSKIP;

// One saved retry point: the node to resume through its alternative, the text position, and the
// group depth and tag count then; nRepeat lets one entry stand for consecutive positions of the
// same node.
struct WildcardState {
    int32_t nLevel;
    int32_t nTags;
    int32_t nPos;
    int32_t nNode;
    int32_t nRepeat;  // positions held: nPos, nPos - 1, ...
};

// Compile targets of Wildcard_Match and Wildcard_Search, each recompiled into its own pair on
// every call.
WildcardNode Wildcard_atMatchNode[WILDCARD_MAX_NODES];
WildcardClass Wildcard_atMatchClass[WILDCARD_MAX_CLASSES];
WildcardNode Wildcard_atSearchNode[WILDCARD_MAX_NODES];
WildcardClass Wildcard_atSearchClass[WILDCARD_MAX_CLASSES];
// Backtracking stack shared by all runs; each attempt starts it at depth 0 and fails rather than
// exceed WILDCARD_MAX_STATES entries.
WildcardState Wildcard_atStack[WILDCARD_MAX_STATES];
// Characters consumed inside each group during its current pass, indexed by group number; zeroed
// when the group opens, read when it closes.
int64_t Wildcard_anProgress[WILDCARD_MAX_GROUPS];
// Tag starts and lengths of the last successful match, counted from the start of that attempt;
// Wildcard_nTags says how many are valid.
int32_t Wildcard_anTagStart[WILDCARD_MAX_TAGS];
int32_t Wildcard_anTagLength[WILDCARD_MAX_TAGS];
int32_t Wildcard_nTags = 0;
// Deepest stack use since Wildcard_Open, kept across calls.
int32_t Wildcard_nMaxStackPtr = 0;

// ASCII-only uppercase for ignoreCase: bytes outside a-z, including 128 to 255, compare exactly.
constexpr uint32_t Upper(uint32_t c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

const char* OrEmpty(const char* text) { return text ? text : ""; }

// Syntax check and "+" rewrite. A quantifier must follow an atom: a
// character, an escaped character, ".", a class or a group.
int32_t Wildcard_ConvertRegexp(char* out, const char* pattern) {
    // Last says whether the previous output is a quantifiable atom, and lastStart is where that
    // atom, or a whole group after ")", begins in out, so "+" can copy it: "(ab)+" becomes
    // "(ab)(ab)*", "/.+" becomes "/./.*".
    enum class Last { None, Atom, Other };
    int32_t o = 0;
    // put keeps one byte free for the terminator; overflow fails the whole conversion rather than
    // truncating.
    auto put = [&](char c) {
        if (o >= WILDCARD_CONVERT_SIZE - 1) return false;
        out[o++] = c;
        return true;
    };
    // Output offset of each open "("; depth cannot outgrow the array because each "(" also writes
    // a byte.
    int32_t groupStart[WILDCARD_CONVERT_SIZE];
    int32_t depth = 0;
    bool tagOpen = false;
    Last last = Last::None;
    int32_t lastStart = 0;
    const char* p = pattern;
    while (*p) {
        const char c = *p;
        switch (c) {
        // An escape and the byte after it form one atom, so a following "+" copies both.
        case '/':
        case '\\':
            lastStart = o;
            if (!put(*p++)) return 0;
            if (*p && !put(*p++)) return 0;
            last = Last::Atom;
            break;
        case '[':
            lastStart = o;
            if (!put(*p++)) return 0;
            // A class is copied up to its "]"; an escaped byte goes with its escape so "/]" does
            // not end the class, and a missing "]" fails.
            while (*p != ']') {
                if (!*p) return 0;
                if ((*p == '/' || *p == '\\') && p[1] && !put(*p++)) return 0;
                if (!put(*p++)) return 0;
            }
            if (!put(*p++)) return 0;
            last = Last::Atom;
            break;
        case '(':
            groupStart[depth++] = o;
            if (!put(*p++)) return 0;
            last = Last::Other;
            break;
        case ')':
            // A ")" without "(" fails; lastStart moves to the group's "(" so a "+" after it
            // repeats the whole group.
            if (depth == 0) return 0;
            lastStart = groupStart[--depth];
            if (!put(*p++)) return 0;
            last = Last::Atom;
            break;
        case '*':
        case '?':
            // A quantifier after an anchor, a tag bracket, "(" or another quantifier fails: "a**",
            // "^*" and "{a}*" are rejected.
            if (last != Last::Atom) return 0;
            if (!put(*p++)) return 0;
            last = Last::Other;
            break;
        case '+': {
            if (last != Last::Atom) return 0;
            const int32_t length = o - lastStart;
            for (int32_t i = 0; i < length; ++i)
                if (!put(out[lastStart + i])) return 0;
            if (!put('*')) return 0;
            ++p;
            last = Last::Other;
            break;
        }
        case '{':
            // Tags neither nest nor sit inside a group, so a group opened inside a tag must close
            // before the tag does.
            if (depth > 0 || tagOpen) return 0;
            tagOpen = true;
            if (!put(*p++)) return 0;
            last = Last::Other;
            break;
        case '}':
            if (depth > 0 || !tagOpen) return 0;
            tagOpen = false;
            if (!put(*p++)) return 0;
            last = Last::Other;
            break;
        default:
            lastStart = o;
            if (!put(*p++)) return 0;
            last = (c == '^' || c == '$') ? Last::Other : Last::Atom;
            break;
        }
    }
    // Unclosed groups and tags pass here; Compile rejects them.
    out[o] = 0;
    return 1;
}

// Class 0 is every character.
int32_t WildCard_InitClasses(WildcardClass* classes) {
    // Returns the class count so far, 1, which Compile uses as the next free index; "." compiles
    // to class 0.
    classes[0].fill(1);
    return 1;
}

// One member of a class at *p, advancing past it; -1 when the pattern ends.
int32_t ReadClassChar(const char** p) {
    // Only escaped bytes change: "\t", "\n", "\r" in either case become controls, any other
    // escaped byte stands for itself, and an escape at the pattern's end returns -1.
    const char* q = *p;
    int32_t c = static_cast<unsigned char>(*q);
    if (c == '/' || c == '\\') {
        const bool isBackslash = c == '\\';
        c = static_cast<unsigned char>(*++q);
        if (c == 0) return -1;
        if (isBackslash) {
            if (c == 't' || c == 'T') c = '\t';
            else if (c == 'n' || c == 'N') c = '\n';
            else if (c == 'r' || c == 'R') c = '\r';
        }
    }
    *p = q + 1;
    return c;
}

// Builds the class at *p (just after "[") and returns its index, or -1.
int32_t CompileClass(const char** p, WildcardClass* classes, int32_t* classCount) {
    const char* q = *p;
    // "~" inverts the set after all members are read, so "[~a-c]" is every byte but a, b and c.
    const bool negate = *q == '~';
    if (negate) ++q;
    WildcardClass set{};
    while (*q != ']') {
        if (!*q) return -1;
        const int32_t lo = ReadClassChar(&q);
        if (lo < 0) return -1;
        // "-" forms a range only between two members; in "[a-]" it is a literal because "]"
        // follows.
        if (*q == '-' && q[1] && q[1] != ']') {
            ++q;
            const int32_t hi = ReadClassChar(&q);
            // Ranges must rise: "a-a", "z-a" and a range ending in a dangling escape (hi = -1) all
            // fail.
            if (hi <= lo) return -1;
            for (int32_t c = lo; c <= hi; ++c) set[c] = 1;
        } else {
            set[lo] = 1;
        }
    }
    *p = q + 1;
    if (negate)
        for (auto& member : set) member = !member;
    // An identical set reuses its index, class 0 included, so "[~]" yields 0 like ".".
    for (int32_t i = 0; i < *classCount; ++i)
        if (classes[i] == set) return i;
    // At most WILDCARD_MAX_CLASSES sets counting class 0, leaving 31 distinct bracket classes per
    // pattern.
    if (*classCount >= WILDCARD_MAX_CLASSES) return -1;
    classes[*classCount] = set;
    return (*classCount)++;
}

int32_t Compile(WildcardNode* nodes, WildcardClass* classes, const char* pattern) {
    struct OpenGroup {
        int32_t nNode;
        int32_t nGroup;
        int32_t nParent;
    };
    // Close is kept apart from Atom so a quantifier can tell a group, whose open node lastOpen
    // names, from a single node.
    enum class Last { None, Atom, Close, Other };

    int32_t classCount = WildCard_InitClasses(classes);
    int32_t n = 0;
    OpenGroup open[WILDCARD_MAX_NODES];
    int32_t depth = 0;
    int32_t groups = 0;
    bool tagOpen = false;
    Last last = Last::None;
    int32_t lastOpen = -1;

    // Appends a node; one slot always stays free for the end node.
    auto add = [&](int32_t type, int32_t group, int32_t parent) -> bool {
        if (n >= WILDCARD_MAX_NODES - 1) return false;
        // A node falls through to the next by default and has no alternative, so a plain node that
        // misses ends the path.
        nodes[n] = WildcardNode{parent, group, type, n + 1, -1};
        ++n;
        return true;
    };
    auto addPlain = [&](int32_t type) {
        const int32_t group = depth > 0 ? open[depth - 1].nGroup : -1;
        const int32_t parent = depth > 0 ? open[depth - 1].nParent : -1;
        return add(type, group, parent);
    };

    const char* p = pattern;
    while (*p) {
        const char c = *p++;
        switch (c) {
        case '(': {
            const int32_t parent = depth > 0 ? open[depth - 1].nGroup : -1;
            if (groups >= WILDCARD_MAX_GROUPS || !add(WILDCARD_TYPE_GROUPOPEN, groups, parent)) return 0;
            open[depth++] = OpenGroup{n - 1, groups++, parent};
            last = Last::Other;
            break;
        }
        case ')': {
            if (depth == 0) return 0;
            const OpenGroup g = open[--depth];
            if (!add(WILDCARD_TYPE_GROUPCLOSE, g.nGroup, g.nParent)) return 0;
            // The open node's alternative becomes the node after the close: where a skipped group
            // resumes.
            nodes[g.nNode].nAlternative = n;
            lastOpen = g.nNode;
            last = Last::Close;
            break;
        }
        // For one node "*" makes it loop on itself and leave through its alternative on a miss;
        // "ab*c" gives a(0), b(1, next 1, alt 2), c(2), END(3). For a group the close loops back
        // to its open, which is marked so Run saves a state from which the group can be skipped.
        case '*': {
            if (last != Last::Atom && last != Last::Close) return 0;
            WildcardNode& prev = nodes[n - 1];
            if (last == Last::Atom) {
                prev.nNext = n - 1;
            } else {
                prev.nNext = lastOpen;
                nodes[lastOpen].nType |= WILDCARD_FLAG_REPEAT | WILDCARD_FLAG_GROUPSKIP;
            }
            prev.nAlternative = n;
            prev.nType |= WILDCARD_FLAG_REPEAT;
            last = Last::Other;
            break;
        }
        // Both exits of "?" lead to the following node; the OPTIONAL flag makes Run save the node
        // on a hit, and popping that state takes the alternative at the old position, skipping the
        // atom.
        case '?': {
            if (last != Last::Atom && last != Last::Close) return 0;
            WildcardNode& prev = nodes[n - 1];
            if (last == Last::Close) nodes[lastOpen].nType |= WILDCARD_FLAG_GROUPSKIP;
            prev.nNext = n;
            prev.nAlternative = n;
            prev.nType |= WILDCARD_FLAG_OPTIONAL;
            last = Last::Other;
            break;
        }
        case '{':
            if (depth > 0 || tagOpen || !addPlain(WILDCARD_TYPE_TAGOPEN)) return 0;
            tagOpen = true;
            last = Last::Other;
            break;
        case '}':
            if (depth > 0 || !tagOpen || !addPlain(WILDCARD_TYPE_TAGCLOSE)) return 0;
            tagOpen = false;
            last = Last::Other;
            break;
        case '^':
        case '$':
            // Anchors consume nothing; Run tests them.
            if (!addPlain(c == '^' ? WILDCARD_TYPE_START : WILDCARD_TYPE_ENDANCHOR)) return 0;
            last = Last::Other;
            break;
        case '.':
            if (!addPlain(WILDCARD_TYPE_CLASS)) return 0;
            last = Last::Atom;
            break;
        case '[': {
            const int32_t index = CompileClass(&p, classes, &classCount);
            if (index < 0 || !addPlain(WILDCARD_TYPE_CLASS + index)) return 0;
            last = Last::Atom;
            break;
        }
        case '/':
            if (!*p || !addPlain(static_cast<unsigned char>(*p++))) return 0;
            last = Last::Atom;
            break;
        default:
            if (!addPlain(static_cast<unsigned char>(c))) return 0;
            last = Last::Atom;
            break;
        }
    }
    // Unclosed groups or tags fail; the END node points at itself and Run stops on reaching it.
    if (depth > 0 || tagOpen) return 0;
    nodes[n] = WildcardNode{-1, -1, WILDCARD_TYPE_END, n, n};
    return 1;
}

// A failed path (-1) stays failed.
int32_t Wildcard_Move(const WildcardNode* nodes, int32_t node, bool alternative) {
    if (node < 0) return -1;
    return alternative ? nodes[node].nAlternative : nodes[node].nNext;
}

bool Wildcard_IsCharInClass(const WildcardClass* classes, int32_t index, uint32_t c) { return classes[index][c] != 0; }

// Saves a state to come back to; the same node one position further on only
// widens the top entry.
void WildCard_PushState(int32_t* sp, int32_t node, int32_t pos, int32_t level, int32_t tags) {
    if (*sp > 0) {
        WildcardState& top = Wildcard_atStack[*sp - 1];
        // Coalescing keeps a starred character in one entry: "a*" over "aaab" pushes at positions
        // 0, 1 and 2 into a single entry with nPos 2 and nRepeat 3.
        if (top.nNode == node && top.nPos + 1 == pos && top.nLevel == level && top.nTags == tags) {
            ++top.nRepeat;
            top.nPos = pos;
            return;
        }
    }
    Wildcard_atStack[(*sp)++] = WildcardState{level, tags, pos, node, 1};
    Wildcard_nMaxStackPtr = std::max(Wildcard_nMaxStackPtr, *sp);
}

// Takes back the most recent state (its latest position first); false when none is left.
bool WildCard_PopState(int32_t* sp, int32_t* node, int32_t* pos, int32_t* level, int32_t* tags) {
    if (*sp == 0) return false;
    WildcardState& top = Wildcard_atStack[*sp - 1];
    *node = top.nNode;
    *pos = top.nPos;
    *level = top.nLevel;
    *tags = top.nTags;
    // Pops hand back positions newest first, 2, 1, then 0 above, so a repeat gives back one
    // character at a time.
    if (--top.nRepeat == 0) --*sp;
    else --top.nPos;
    return true;
}

// One match attempt at the start of `text`, spending `*budget` node visits.
int32_t Run(int32_t* end, const unsigned char* text, const WildcardNode* nodes, const WildcardClass* classes,
            bool ignoreCase, int32_t* budget) {
    // Tags are gathered locally and copied out only at END, so a failed attempt keeps the previous
    // match's positions but resets Wildcard_nTags to 0.
    int32_t tagStart[WILDCARD_MAX_TAGS];
    int32_t tagLength[WILDCARD_MAX_TAGS];
    int32_t node = 0, pos = 0, consumed = 0, tags = 0, level = 0, sp = 0;
    *end = -1;
    Wildcard_nTags = 0;
    for (;;) {
        // Running out of budget or stack fails the attempt outright instead of backtracking, which
        // bounds each call.
        if (--*budget < 0 || sp >= WILDCARD_MAX_STATES) return 0;
        // node < 0 means the path failed: resume at the newest saved state through its
        // alternative, without the character or group it was about to take; consumed restarts
        // because that text is given back.
        if (node < 0) {
            if (!WildCard_PopState(&sp, &node, &pos, &level, &tags)) return 0;
            node = Wildcard_Move(nodes, node, true);
            consumed = 0;
            continue;
        }
        const WildcardNode& nd = nodes[node];
        const int32_t kind = nd.nType & ~WILDCARD_FLAGS;
        // Literal bytes below WILDCARD_TYPE_END and class nodes consume one byte; the terminating
        // 0 never hits, so nothing reads past the text.
        if (kind < WILDCARD_TYPE_END || (kind >= WILDCARD_TYPE_CLASS && kind < WILDCARD_TYPE_CLASS + WILDCARD_MAX_CLASSES)) {
            const uint32_t c = text[pos];
            bool hit = false;
            if (c != 0) {
                // ignoreCase folds only literal nodes; class membership is tested on the byte as
                // it stands.
                if (kind < WILDCARD_TYPE_END)
                    hit = c == static_cast<uint32_t>(kind) || (ignoreCase && Upper(c) == Upper(kind));
                else
                    hit = Wildcard_IsCharInClass(classes, kind - WILDCARD_TYPE_CLASS, c);
            }
            if (hit) {
                // Only quantified nodes save a state, at the position of the byte about to be
                // consumed.
                if (nd.nType & (WILDCARD_FLAG_REPEAT | WILDCARD_FLAG_OPTIONAL))
                    WildCard_PushState(&sp, node, pos, level, tags);
                ++pos;
                ++consumed;
            }
            // A hit follows nNext, a miss the alternative: -1 for a plain node, the following node
            // after "*" or "?".
            node = Wildcard_Move(nodes, node, !hit);
            continue;
        }
        switch (kind) {
        case WILDCARD_TYPE_END:
            *end = pos;
            Wildcard_nTags = tags;
            std::copy_n(tagStart, tags, Wildcard_anTagStart);
            std::copy_n(tagLength, tags, Wildcard_anTagLength);
            return 1;
        case WILDCARD_TYPE_TAGOPEN:
            // A tenth tag fails the match rather than being dropped.
            if (tags >= WILDCARD_MAX_TAGS) return 0;
            tagStart[tags] = pos;
            tagLength[tags] = 0;
            ++tags;
            node = nd.nNext;
            break;
        case WILDCARD_TYPE_TAGCLOSE:
            // Tags cannot nest, so a close always ends the latest tag.
            if (tags > 0) tagLength[tags - 1] = pos - tagStart[tags - 1];
            node = nd.nNext;
            break;
        case WILDCARD_TYPE_START:
            // "^" holds only at position 0 of the attempt, otherwise the START node's missing
            // alternative fails the path; a search runs each start position as its own attempt.
            node = Wildcard_Move(nodes, node, pos != 0);
            break;
        case WILDCARD_TYPE_ENDANCHOR:
            // "$" needs the terminating byte at pos.
            node = text[pos] == 0 ? nd.nNext : -1;
            break;
        case WILDCARD_TYPE_GROUPOPEN:
            Wildcard_anProgress[nd.nGroup] = 0;
            consumed = 0;
            // A starred or optional group saves its open node, so a later failure resumes past the
            // close as if the group matched nothing.
            if (nd.nType & WILDCARD_FLAG_GROUPSKIP) WildCard_PushState(&sp, node, pos, level, tags);
            ++level;
            node = nd.nNext;
            break;
        case WILDCARD_TYPE_GROUPCLOSE: {
            // This pass's characters also count toward the enclosing group, so a parent whose
            // progress came only through nested groups still sees it.
            if (nd.nParentGroup >= 0) Wildcard_anProgress[nd.nParentGroup] += consumed;
            // Nothing matched in this pass: leave a starred group, fail a plain one.
            const int64_t progress = consumed != 0 ? consumed : Wildcard_anProgress[nd.nGroup];
            // Looping only after progress keeps a starred group that can match empty, such as
            // "(a?)*", from cycling until the budget runs out.
            node = Wildcard_Move(nodes, node, progress == 0);
            --level;
            break;
        }
        default:
            return 0;
        }
    }
}

// Translates a file-name wildcard into an anchored pattern.
int32_t Wildcard_CreateRegExp(char* out, const char* wildcard) {
    int32_t o = 0;
    auto put = [&](char c) {
        if (o >= WILDCARD_REGEXP_SIZE - 1) return false;
        out[o++] = c;
        return true;
    };
    if (!put('^')) return 0;
    for (const char* p = wildcard; *p; ++p) {
        bool ok = true;
        switch (*p) {
        case '*': ok = put('.') && put('*'); break;
        case '?': ok = put('.'); break;
        case '.': ok = put('/') && put('.'); break;
        case '$':
        case '(':
        case ')':
        case '^': ok = put('/') && put(*p); break;
        case '/':
            // A trailing slash stands for itself rather than escaping the "$".
            ok = put('/') && put(p[1] ? *++p : '/');
            break;
        case '\\':
            ok = put(*p);
            if (ok && p[1]) ok = put(*++p);
            break;
        default: ok = put(*p); break;
        }
        if (!ok) return 0;
    }
    if (!put('$')) return 0;
    out[o] = 0;
    return 1;
}

void SetResult(int32_t* out, int32_t value) {
    if (out) *out = value;
}

}  // namespace

int32_t Wildcard_CreateNFA(WildcardNode* nodes, WildcardClass* classes, const char* pattern) {
    char converted[WILDCARD_CONVERT_SIZE];
    // The rewrite needs its own buffer because "+" copies can make it longer than the input.
    if (pattern && Wildcard_ConvertRegexp(converted, pattern) && Compile(nodes, classes, converted)) return 1;
    // A failed program never matches, should a caller run it anyway.
    nodes[0] = WildcardNode{-1, -1, 0, -1, -1};
    return 0;
}

int32_t Wildcard_MatchNFA(int32_t* end, int32_t* tagCount, const char* text, const WildcardNode* nodes,
                          const WildcardClass* classes, int32_t ignoreCase) {
    // Each call gets a fresh budget of WILDCARD_MAX_STEPS node visits.
    int32_t budget = WILDCARD_MAX_STEPS;
    int32_t matchEnd = -1;
    const int32_t result = Run(&matchEnd, reinterpret_cast<const unsigned char*>(OrEmpty(text)), nodes, classes,
                               ignoreCase != 0, &budget);
    SetResult(end, matchEnd);
    SetResult(tagCount, Wildcard_nTags);
    return result;
}

int32_t Wildcard_MatchNFABudget(int32_t* end, int32_t* tagCount, const char* text, const WildcardNode* nodes,
                                const WildcardClass* classes, int32_t ignoreCase, int32_t* budget) {
    int32_t matchEnd = -1;
    // A spent budget fails without running, reporting -1 and 0.
    const int32_t result = *budget > 0 ? Run(&matchEnd, reinterpret_cast<const unsigned char*>(OrEmpty(text)), nodes,
                                             classes, ignoreCase != 0, budget)
                                       : 0;
    SetResult(end, result ? matchEnd : -1);
    SetResult(tagCount, result ? Wildcard_nTags : 0);
    return result;
}

int32_t Wildcard_SearchNFA(int32_t* start, int32_t* length, int32_t* tagCount, const char* text,
                           const WildcardNode* nodes, const WildcardClass* classes, int32_t ignoreCase) {
    const auto* t = reinterpret_cast<const unsigned char*>(OrEmpty(text));
    // One budget covers all start positions, so a long text without a match gives up once the
    // total visits reach WILDCARD_MAX_STEPS.
    int32_t budget = WILDCARD_MAX_STEPS;
    Wildcard_nTags = 0;
    // An empty text is never tried, so it finds nothing even for a pattern that matches empty,
    // such as "a*".
    for (int32_t at = 0; t[at] != 0 && budget > 0; ++at) {
        int32_t matchEnd = -1;
        if (Run(&matchEnd, t + at, nodes, classes, ignoreCase != 0, &budget)) {
            SetResult(start, at);
            // matchEnd counts from the start position, so it is the length.
            SetResult(length, matchEnd);
            SetResult(tagCount, Wildcard_nTags);
            return 1;
        }
    }
    SetResult(start, -1);
    SetResult(length, -1);
    SetResult(tagCount, 0);
    return 0;
}

int32_t Wildcard_Match(int32_t* end, int32_t* tagCount, const char* pattern, const char* text, int32_t ignoreCase) {
    // The Match buffers are recompiled on every call and overwritten by the next Wildcard_Match.
    if (!Wildcard_CreateNFA(Wildcard_atMatchNode, Wildcard_atMatchClass, pattern)) {
        // A bad pattern clears the tag count, so tag readers see no match.
        Wildcard_nTags = 0;
        SetResult(end, -1);
        SetResult(tagCount, 0);
        return 0;
    }
    return Wildcard_MatchNFA(end, tagCount, text, Wildcard_atMatchNode, Wildcard_atMatchClass, ignoreCase);
}

int32_t Wildcard_Search(int32_t* start, int32_t* length, int32_t* tagCount, const char* pattern, const char* text,
                        int32_t ignoreCase) {
    if (!Wildcard_CreateNFA(Wildcard_atSearchNode, Wildcard_atSearchClass, pattern)) {
        Wildcard_nTags = 0;
        SetResult(start, -1);
        SetResult(length, -1);
        SetResult(tagCount, 0);
        return 0;
    }
    return Wildcard_SearchNFA(start, length, tagCount, text, Wildcard_atSearchNode, Wildcard_atSearchClass,
                              ignoreCase);
}

int32_t Wildcard_MatchSimple(int32_t* end, int32_t* tagCount, const char* wildcard, const char* text,
                             int32_t ignoreCase) {
    char pattern[WILDCARD_REGEXP_SIZE];
    // A null wildcard, or one too long for the buffer, becomes a null pattern, which
    // Wildcard_CreateNFA rejects.
    const bool ok = wildcard && Wildcard_CreateRegExp(pattern, wildcard);
    return Wildcard_Match(end, tagCount, ok ? pattern : nullptr, text, ignoreCase);
}

int32_t Wildcard_CreateSimpleNFA(WildcardNode* nodes, WildcardClass* classes, const char* wildcard) {
    char pattern[WILDCARD_REGEXP_SIZE];
    const bool ok = wildcard && Wildcard_CreateRegExp(pattern, wildcard);
    return Wildcard_CreateNFA(nodes, classes, ok ? pattern : nullptr);
}

int32_t Wildcard_SearchSimple(int32_t* start, int32_t* length, int32_t* tagCount, const char* wildcard,
                              const char* text, int32_t ignoreCase) {
    char pattern[WILDCARD_REGEXP_SIZE];
    const bool ok = wildcard && Wildcard_CreateRegExp(pattern, wildcard);
    return Wildcard_Search(start, length, tagCount, ok ? pattern : nullptr, text, ignoreCase);
}

namespace {
// Appends tag `index` of the last match, read from `text`, to out[*o..limit).
void AppendTag(char* out, size_t* o, size_t limit, const char* text, int32_t index) {
    // A tag at start 4, length 3 over "abcdef" finds 6 bytes within the first 7 and copies "ef";
    // over "abc" it copies nothing.
    const size_t start = static_cast<size_t>(Wildcard_anTagStart[index]);
    const size_t length = static_cast<size_t>(Wildcard_anTagLength[index]);
    // The caller's text may be shorter than the matched one: never read past its end.
    const size_t available = strnlen(text, start + length);
    if (available <= start) return;
    // Copies no more than the room left before limit, so a long tag is cut short.
    const size_t count = std::min(available - start, limit - *o);
    std::memcpy(out + *o, text + start, count);
    *o += count;
}
}  // namespace

int32_t Wildcard_GetMatchedTaggedExpression(char* output, size_t size, const char* text, int32_t index) {
    // Valid indexes run from 0 to the tag count left by the latest run.
    if (index < 0 || index >= Wildcard_nTags) {
        if (output && size > 0) output[0] = 0;
        return 0;
    }
    // A valid tag with nowhere to write still returns 1.
    if (!output || size == 0) return 1;
    size_t o = 0;
    AppendTag(output, &o, size - 1, OrEmpty(text), index);
    output[o] = 0;
    return 1;
}

void Wildcard_SubstituteString(char* output, size_t size, const char* templateText, const char* text) {
    if (!output || size == 0) return;
    const char* source = OrEmpty(text);
    // limit keeps the last byte for the terminator; copying stops once the output is full.
    const size_t limit = size - 1;
    size_t o = 0;
    for (const char* p = OrEmpty(templateText); *p && o < limit; ++p) {
        if (*p != '/') {
            output[o++] = *p;
            continue;
        }
        // A "/" ending the template is dropped.
        if (!*++p) break;
        if (*p >= '0' && *p <= '9') {
            const int32_t index = *p - '0';
            // A digit without a matching tag inserts nothing; "/9" never inserts, since at most 9
            // tags, numbered 0 to 8, exist.
            if (index < Wildcard_nTags) AppendTag(output, &o, limit, source, index);
        } else {
            output[o++] = *p;
        }
    }
    output[o] = 0;
}

int32_t Wildcard_GetMaxStackPtr() { return Wildcard_nMaxStackPtr; }

// Resets the tag count and the deepest stack use that Wildcard_GetMaxStackPtr reports.
void Wildcard_Open() {
    Wildcard_nTags = 0;
    Wildcard_nMaxStackPtr = 0;
}

// Clears only the tag count, so tag reads after it find nothing; the stack high-water mark lasts
// until the next Open.
void Wildcard_Close() { Wildcard_nTags = 0; }
