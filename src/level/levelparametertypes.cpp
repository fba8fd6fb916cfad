// The built-in parameter types of the level module: their value layouts, their
// text in task files and how that text is read back.
#include <cstdarg>
#include <cstring>

#include "foundation/lstring.h"
#include "foundation/memory.h"
#include "foundation/pc_real.h"
#include "foundation/real.h"
#include "level/level.h"
#include "level/parameterlist.h"

// Added to each ObjectPos coordinate when it is printed, except for the value stored at
// nOrigoAddress.
Int32x3 Origo_tDelta = {0, 0, 0};
// The one ObjectPos value that ObjectPosPrint prints as stored, without Origo_tDelta.
const void* nOrigoAddress = nullptr;

namespace {

// Ids of the types and the two events made by Level_OpenParameterTypes. -1 and
// PARAMETERLIST_EVENT_NULL mark ones not yet opened or already closed, and the getters return
// these values as they are.
struct LevelTypes {
    int32_t eQuat32 = -1, eReal32 = -1, eReal32x3 = -1, eReal32x9 = -1, eReal64 = -1, eReal64x3 = -1;
    int32_t eInt32 = -1, eInt16 = -1, eVarString = -1, eFixedString = -1, eString16 = -1, eString32 = -1;
    int32_t eString256 = -1, eExpression = -1, eQTaskNote = -1, ebool8 = -1, eGraph = -1, eGraphEnvelope = -1;
    int32_t eScriptFile = -1, eBitfield = -1, ePitchGraph = -1, eRGB = -1, eAngle = -1, eDegrees = -1;
    int32_t eObjectPos = -1, ePushButton = -1, eDropDownCombo = -1, eReal32x9Exact = -1;
    int32_t ePrintEx = PARAMETERLIST_EVENT_NULL, ePrintEx2 = PARAMETERLIST_EVENT_NULL;
};
// Reached only through Open, Close and the getters at the end of the file.
LevelTypes Level_tTypes;

// A text argument is read into this before it is stored: VarString keeps up to
// 1023 characters.
constexpr int32_t LEVEL_VARSTRING_MAX = 1024;
// Longest quoted piece, counted from its opening quote, before PrintQuoted closes it and opens
// another piece after a blank.
constexpr int32_t LEVEL_STRING_PIECE = 2044;
// Bytes of a task note; PrintText and NoteCopy read at most 64 characters of it.
constexpr int32_t LEVEL_NOTE_SIZE = 65;

auto* Print(void* context) { return static_cast<ParameterPrintContext*>(context); }
auto* Parse(void* context) { return static_cast<ParameterParseContext*>(context); }

// Formats into the print context's buffer; the characters written.
int32_t Printf(ParameterPrintContext* p, const char* format, ...) LDEBUG_PRINTF(2, 3);
// Returns 0 without writing when there is no buffer or no room; otherwise returns what
// String_vsprintf reports for the given capacity.
int32_t Printf(ParameterPrintContext* p, const char* format, ...) {
    if (!p->zBuffer || p->nCapacity <= 0) return 0;
    va_list args;
    va_start(args, format);
    const int32_t n = String_vsprintf(p->zBuffer, static_cast<size_t>(p->nCapacity), format, args);
    va_end(args);
    return n;
}

// Reals read from text are narrowed to 32 bits to nearest, as they were
// written; arithmetic elsewhere stays toward zero.
float NarrowReal(double value) {
    // The volatile in and out keep the conversion as a real store while the scope is alive, so it
    // is neither moved out of the scope nor folded away.
    const Real_NearestRoundingScope nearest;
    volatile double in = value;
    volatile float out = static_cast<float>(in);
    return out;
}

// Argument i counts from p->nArgument, the first argument of this parameter; each parser advances
// nArgument by the number it consumed.
double ArgReal(ParameterParseContext* p, int32_t i) { return Script_EvalArgFloat(p->ptArgs, p->nArgument + i); }
float ArgReal32(ParameterParseContext* p, int32_t i) { return NarrowReal(ArgReal(p, i)); }
int32_t ArgInt(ParameterParseContext* p, int32_t i) { return Script_EvalArgInt(p->ptArgs, p->nArgument + i); }

// Writes the values as "a, b, c" with %.20G, advancing out and room by each write. It stops once
// room is down to the terminator, so fewer values may appear.
int32_t PrintReals32(ParameterPrintContext* p, const float* v, int32_t n) {
    char* out = p->zBuffer;
    int32_t room = p->nCapacity, total = 0;
    for (int32_t i = 0; i < n && room > 1; ++i) {
        const int32_t w = String_sprintf(out, static_cast<size_t>(room), i ? ", %.20G" : "%.20G",
                                         static_cast<double>(v[i]));
        out += w;
        room -= w;
        total += w;
    }
    return total;
}

// Checks that n arguments are present, reads each one narrowed to 32 bits, then steps past all n.
int32_t ParseReals32(ParameterParseContext* p, float* v, int32_t n) {
    ParameterList_ValidateParameters(p, n);
    for (int32_t i = 0; i < n; ++i) v[i] = ArgReal32(p, i);
    p->nArgument += n;
    return 1;
}

int32_t SetCount(void* context, int32_t n) {
    static_cast<ParameterCountContext*>(context)->nCount = n;
    return n;
}

// Copy, Paste and GetSize of values moved as plain bytes.
template <size_t N>
int32_t CopyBytes(void* value, void* context) {
    // context holds a pointer to the transfer buffer. The value's N bytes go there unchanged, and
    // N is returned as the count moved.
    std::memcpy(*static_cast<char**>(context), value, N);
    return static_cast<int32_t>(N);
}
template <size_t N>
int32_t PasteBytes(void* value, void* context) {
    std::memcpy(value, *static_cast<char**>(context), N);
    return static_cast<int32_t>(N);
}
// Reports N both through context and as the result; Graph uses N = 0.
template <size_t N>
int32_t SizeBytes(void*, void* context) {
    *static_cast<int32_t*>(context) = static_cast<int32_t>(N);
    return static_cast<int32_t>(N);
}
template <int32_t N>
int32_t CountN(void*, void* context) {
    return SetCount(context, N);
}

// Links all six handlers of a type.
void LinkSix(int32_t type, ParameterEventFn print, ParameterEventFn parse, ParameterEventFn copy,
             ParameterEventFn paste, ParameterEventFn size, ParameterEventFn count) {
    // Each handler goes to its own event; a null handler is passed on as given.
    ParameterList_LinkParameterEventHandler(type, ParameterList_GetPrintParameterEvent(), print);
    ParameterList_LinkParameterEventHandler(type, ParameterList_GetParseParameterEvent(), parse);
    ParameterList_LinkParameterEventHandler(type, ParameterList_GetCopyParameterEvent(), copy);
    ParameterList_LinkParameterEventHandler(type, ParameterList_GetPasteParameterEvent(), paste);
    ParameterList_LinkParameterEventHandler(type, ParameterList_GetGetSizeParameterEvent(), size);
    ParameterList_LinkParameterEventHandler(type, ParameterList_GetNumberOfArgumentsParameterEvent(), count);
}

// Quoted text: escapes, pieces of at most 2044 characters counted from their
// opening quote, blanks between pieces; never past the capacity. `length`
// bounds how much of the text is read (fixed fields need not hold a NUL).
int32_t PrintQuoted(const char* text, size_t length, char* out, int32_t capacity) {
    // For text a"b and capacity 10, last is 9. The opening quote, a, the escaped \" and b each
    // pass the check that saves a place for the closing quote, giving "a\"b" with n = 6. With
    // capacity 5 the escape would need 2+3 > 4, so only "a" is written.
    if (!out || capacity <= 0) return 0;
    const int32_t last = capacity - 1;  // room for characters, the NUL after them
    int32_t n = 0;
    auto fits = [&](int32_t k) { return n + k <= last; };
    // strnlen lets fixed fields without a NUL stop at length; a null text prints like the empty
    // one.
    length = text ? strnlen(text, length) : 0;
    // Empty text prints as "", or as nothing when capacity is below 3.
    if (length == 0) {
        if (fits(2)) {
            out[n++] = '"';
            out[n++] = '"';
        }
        out[n] = 0;
        return n;
    }
    size_t i = 0;
    bool full = false;
    while (i < length && !full) {
        // Pieces after the first are separated by one blank.
        if (n > 0) {
            if (!fits(1)) break;
            out[n++] = ' ';
        }
        if (!fits(2)) break;  // an opening quote needs its closing one
        out[n++] = '"';
        // piece starts at 1 for the opening quote and grows by 1 or 2 per character, so a piece
        // closes once it reaches 2044.
        int32_t piece = 1;
        while (i < length && piece < LEVEL_STRING_PIECE) {
            const char c = text[i];
            char escape = 0;
            switch (c) {
                case '\t': escape = 't'; break;
                case '\n': escape = 'n'; break;
                case '\r': escape = 'r'; break;
                case '"': escape = '"'; break;
                case '\\': escape = '\\'; break;
                default: break;
            }
            const int32_t w = escape ? 2 : 1;
            if (!fits(w + 1)) {  // keep room for the closing quote
                full = true;
                break;
            }
            if (escape) {
                out[n++] = '\\';
                out[n++] = escape;
            } else {
                out[n++] = c;
            }
            piece += w;
            ++i;
        }
        out[n++] = '"';
    }
    out[n] = 0;
    return n;
}

// Unquoted text is copied as is, up to capacity-1 characters. The result is the number of
// characters written, without the NUL.
int32_t PrintText(const char* text, size_t length, ParameterPrintContext* p) {
    if (!p->zBuffer || p->nCapacity <= 0) return 0;
    if (p->isQuoted) return PrintQuoted(text, length, p->zBuffer, p->nCapacity);
    const size_t have = text ? strnlen(text, length) : 0;
    const size_t n = have < static_cast<size_t>(p->nCapacity - 1) ? have : static_cast<size_t>(p->nCapacity - 1);
    if (n) std::memcpy(p->zBuffer, text, n);
    p->zBuffer[n] = 0;
    return static_cast<int32_t>(n);
}

// ---- Quat32 ----
int32_t Quat32Print(void* value, void* context) {
    // Prints x, y, z and w, then nOperations; the counter is added only if room is left after the
    // reals.
    auto* q = static_cast<Quat32*>(value);
    const float v[4] = {q->x, q->y, q->z, q->w};
    ParameterPrintContext* p = Print(context);
    int32_t n = PrintReals32(p, v, 4);
    if (n < p->nCapacity - 1) n += String_sprintf(p->zBuffer + n, static_cast<size_t>(p->nCapacity - n), ", %d",
                                                  q->nOperations);
    return n;
}
int32_t Quat32Parse(void* value, void* context) {
    auto* q = static_cast<Quat32*>(value);
    ParameterParseContext* p = Parse(context);
    // Five arguments: four reals narrowed to 32 bits, then the counter as an integer.
    ParameterList_ValidateParameters(p, 5);
    q->x = ArgReal32(p, 0);
    q->y = ArgReal32(p, 1);
    q->z = ArgReal32(p, 2);
    q->w = ArgReal32(p, 3);
    q->nOperations = ArgInt(p, 4);
    p->nArgument += 5;
    return 1;
}

// ---- Real32, Real32x3, GraphEnvelope ----
template <int32_t N>
int32_t Reals32Print(void* value, void* context) {
    return PrintReals32(Print(context), static_cast<const float*>(value), N);
}
template <int32_t N>
int32_t Reals32Parse(void* value, void* context) {
    return ParseReals32(Parse(context), static_cast<float*>(value), N);
}

// ---- Real32x9: three angles ----
int32_t Real32x9Print(void* value, void* context) {
    // Printed and parsed as three angles through Real32x9_GetAngles and Real32x9_Create, so the
    // text holds 3 arguments while Copy and Paste move all 40 bytes.
    float a[3];
    Real32x9_GetAngles(static_cast<const Real32x9*>(value), &a[0], &a[1], &a[2]);
    return PrintReals32(Print(context), a, 3);
}
int32_t Real32x9Parse(void* value, void* context) {
    float a[3];
    ParseReals32(Parse(context), a, 3);
    Real32x9_Create(static_cast<Real32x9*>(value), a[0], a[1], a[2]);
    return 1;
}

// ---- Real32x9Exact: the nine reals and the counter ----
int32_t Real32x9ExactPrint(void* value, void* context) {
    auto* m = static_cast<Real32x9*>(value);
    ParameterPrintContext* p = Print(context);
    // The nine reals are taken as consecutive floats from m00, followed by the counter: ten
    // arguments in all.
    int32_t n = PrintReals32(p, &m->m00, 9);
    if (n < p->nCapacity - 1) n += String_sprintf(p->zBuffer + n, static_cast<size_t>(p->nCapacity - n), ", %d",
                                                  m->nOperations);
    return n;
}
int32_t Real32x9ExactParse(void* value, void* context) {
    auto* m = static_cast<Real32x9*>(value);
    ParameterParseContext* p = Parse(context);
    ParameterList_ValidateParameters(p, 10);
    float* v = &m->m00;
    for (int32_t i = 0; i < 9; ++i) v[i] = ArgReal32(p, i);
    m->nOperations = ArgInt(p, 9);
    p->nArgument += 10;
    return 1;
}

// ---- Real64, Real64x3, ObjectPos ----
template <int32_t N>
int32_t Reals64Print(void* value, void* context) {
    const auto* v = static_cast<const double*>(value);
    ParameterPrintContext* p = Print(context);
    // N picks the format, one value or three; the file links only 1 and 3.
    if (N == 1) return Printf(p, "%.20G", v[0]);
    return Printf(p, "%.20G, %.20G, %.20G", v[0], v[1], v[2]);
}
template <int32_t N>
int32_t Reals64Parse(void* value, void* context) {
    auto* v = static_cast<double*>(value);
    ParameterParseContext* p = Parse(context);
    ParameterList_ValidateParameters(p, N);
    for (int32_t i = 0; i < N; ++i) v[i] = ArgReal(p, i);
    p->nArgument += N;
    return 1;
}
int32_t ObjectPosPrint(void* value, void* context) {
    const auto* v = static_cast<const Real64x3*>(value);
    // Printed with Origo_tDelta added per axis: with a delta of (10, 0, -5), a stored (1.5, 2, 3)
    // prints as 11.5, 2, -2. The value at nOrigoAddress prints as stored.
    if (value == nOrigoAddress) return Reals64Print<3>(value, context);
    const Int32x3 d = Origo_tDelta;
    return Printf(Print(context), "%.20G, %.20G, %.20G", v->x + d.x, v->y + d.y, v->z + d.z);
}

// ---- Int32, Int16, bool8 ----
int32_t Int32Print(void* value, void* context) { return Printf(Print(context), "%d", *static_cast<int32_t*>(value)); }
int32_t Int32Parse(void* value, void* context) {
    ParameterParseContext* p = Parse(context);
    ParameterList_ValidateParameters(p, 1);
    *static_cast<int32_t*>(value) = ArgInt(p, 0);
    p->nArgument += 1;
    return 1;
}
int32_t Int16Print(void* value, void* context) {
    return Printf(Print(context), "%d", static_cast<int32_t>(*static_cast<int16_t*>(value)));
}
int32_t Int16Parse(void* value, void* context) {
    ParameterParseContext* p = Parse(context);
    ParameterList_ValidateParameters(p, 1);
    *static_cast<int16_t*>(value) = static_cast<int16_t>(static_cast<uint16_t>(ArgInt(p, 0)));
    p->nArgument += 1;
    return 1;
}
int32_t bool8Print(void* value, void* context) {
    return Printf(Print(context), "%s", *static_cast<uint8_t*>(value) ? "TRUE" : "FALSE");
}
int32_t bool8Parse(void* value, void* context) {
    ParameterParseContext* p = Parse(context);
    ParameterList_ValidateParameters(p, 1);
    *static_cast<uint8_t*>(value) = static_cast<uint8_t>(ArgInt(p, 0));
    p->nArgument += 1;
    return 1;
}

// ---- VarString: a heap copy owned by the field, null for the empty text ----
void SetVarString(char** field, const char* text) {
    // The old copy is freed first. A null or empty text leaves the field null, so the empty text
    // owns no memory.
    if (*field) Mem_DeAlloc(*field);
    *field = nullptr;
    if (!text || !*text) return;
    const size_t n = std::strlen(text);
    *field = static_cast<char*>(Mem_Alloc(n + 1));
    std::memcpy(*field, text, n + 1);
}
int32_t VarStringPrint(void* value, void* context) {
    const char* text = *static_cast<char**>(value);
    return PrintText(text, SIZE_MAX, Print(context));
}
int32_t VarStringParse(void* value, void* context) {
    ParameterParseContext* p = Parse(context);
    ParameterList_ValidateParameters(p, 1);
    // Read through a 1024-byte buffer whose last byte is forced to NUL, so at most 1023 characters
    // are kept.
    char text[LEVEL_VARSTRING_MAX];
    text[0] = 0;
    Script_EvalArgString(p->ptArgs, p->nArgument, text, LEVEL_VARSTRING_MAX);
    text[LEVEL_VARSTRING_MAX - 1] = 0;
    SetVarString(static_cast<char**>(value), text);
    p->nArgument += 1;
    return 1;
}
int32_t VarStringCopy(void* value, void* context) {
    const char* text = *static_cast<char**>(value);
    char* out = *static_cast<char**>(context);
    // Writes the text and its NUL into the transfer buffer. Returns n+1, the same count
    // VarStringSize reports, which is 1 for a null field.
    const size_t n = text ? std::strlen(text) : 0;
    if (n) std::memcpy(out, text, n);
    out[n] = 0;
    return static_cast<int32_t>(n + 1);
}
int32_t VarStringPaste(void* value, void* context) {
    // The transfer text goes into a new heap block; an empty text leaves the field null.
    SetVarString(static_cast<char**>(value), *static_cast<char**>(context));
    return 1;
}
int32_t VarStringSize(void* value, void* context) {
    const char* text = *static_cast<char**>(value);
    const int32_t n = text ? static_cast<int32_t>(std::strlen(text)) + 1 : 1;
    *static_cast<int32_t*>(context) = n;
    return n;
}

// ---- String16, String32, String256: fixed fields of N bytes ----
template <int32_t N>
int32_t FixedPrint(void* value, void* context) {
    return PrintText(static_cast<const char*>(value), N, Print(context));
}
template <int32_t N>
int32_t FixedParse(void* value, void* context) {
    ParameterParseContext* p = Parse(context);
    ParameterList_ValidateParameters(p, 1);
    char* field = static_cast<char*>(value);
    // Cleared first, then capped by the forced NUL at N-1 characters: String16 keeps at most 15.
    field[0] = 0;
    Script_EvalArgString(p->ptArgs, p->nArgument, field, N);
    field[N - 1] = 0;
    p->nArgument += 1;
    return 1;
}
template <int32_t N>
int32_t FixedCopy(void* value, void* context) {
    // A field filled to all N bytes without a NUL copies only its first N-1, so Copy agrees with
    // FixedSize.
    const size_t n = strnlen(static_cast<const char*>(value), N - 1);
    char* out = *static_cast<char**>(context);
    std::memcpy(out, value, n);
    out[n] = 0;
    return static_cast<int32_t>(n + 1);
}
template <int32_t N>
int32_t FixedPaste(void* value, void* context) {
    const char* in = *static_cast<char**>(context);
    // A longer transfer text is cut: 40 characters pasted into String32 keep 31.
    const size_t n = strnlen(in, N - 1);
    std::memcpy(value, in, n);
    static_cast<char*>(value)[n] = 0;
    return static_cast<int32_t>(n + 1);
}
template <int32_t N>
int32_t FixedSize(void* value, void* context) {
    // The text length plus its NUL, so the result is at most N.
    const int32_t n = static_cast<int32_t>(strnlen(static_cast<const char*>(value), N - 1)) + 1;
    *static_cast<int32_t*>(context) = n;
    return n;
}

// ---- LevelExpression: the field points at the expression's text ----
int32_t ExpressionPrint(void* value, void* context) {
    // Printed bare, with no quotes or escapes.
    const char* text = *static_cast<char**>(value);
    return Printf(Print(context), "%s", text ? text : "");
}
int32_t ExpressionParse(void* value, void* context) {
    ParameterParseContext* p = Parse(context);
    ParameterList_ValidateParameters(p, 1);
    // Written into the text already there, never past its end.
    if (char* text = *static_cast<char**>(value)) {
        // room is the current length plus one. Replacing "a>1" keeps at most three characters of
        // the new text; with a null field nothing is stored, but the argument is still consumed.
        const int32_t room = static_cast<int32_t>(std::strlen(text)) + 1;
        Script_EvalArgString(p->ptArgs, p->nArgument, text, room);
        text[room - 1] = 0;
    }
    p->nArgument += 1;
    return 1;
}
int32_t ExpressionCopy(void* value, void* context) {
    const char* text = *static_cast<char**>(value);
    char* out = *static_cast<char**>(context);
    const size_t n = text ? std::strlen(text) : 0;
    if (n) std::memcpy(out, text, n);
    out[n] = 0;
    return static_cast<int32_t>(n + 1);
}
int32_t ExpressionPaste(void* value, void* context) {
    char* text = *static_cast<char**>(value);
    // With a null field nothing is stored and 0 is returned. Otherwise the pasted text is cut to
    // the current length, as in ExpressionParse.
    if (!text) return 0;
    const char* in = *static_cast<char**>(context);
    const size_t room = std::strlen(text);
    const size_t n = strnlen(in, room);
    std::memcpy(text, in, n);
    text[n] = 0;
    return static_cast<int32_t>(n + 1);
}
int32_t ExpressionSize(void* value, void* context) {
    const char* text = *static_cast<char**>(value);
    // Same count as VarStringSize: length plus NUL, or 1 when there is no text.
    const int32_t n = text ? static_cast<int32_t>(std::strlen(text)) + 1 : 1;
    *static_cast<int32_t*>(context) = n;
    return n;
}

// ---- QTaskNote: the value address is the task ----
int32_t NotePrint(void* value, void* context) {
    // The value pointer is the task itself; its note is printed with at most 64 characters. No
    // parse handler is passed for this type, and its size is always 65 bytes.
    return PrintText(Level_GetQTaskNote(static_cast<QTask*>(value)), LEVEL_NOTE_SIZE - 1, Print(context));
}
int32_t NoteCopy(void* value, void* context) {
    const char* note = Level_GetQTaskNote(static_cast<QTask*>(value));
    char* out = *static_cast<char**>(context);
    const size_t n = strnlen(note, LEVEL_NOTE_SIZE - 1);
    std::memcpy(out, note, n);
    out[n] = 0;
    return static_cast<int32_t>(n + 1);
}
int32_t NotePaste(void* value, void* context) {
    // The note is set by Level_SetQTaskNote from the transfer text.
    Level_SetQTaskNote(static_cast<QTask*>(value), *static_cast<char**>(context));
    return 1;
}

// ---- Graph: the graph module moves it through its own file ----
int32_t NothingMoved(void*, void*) { return 0; }

// Stores the id before returning it, so the call can be nested directly inside LinkSix.
int32_t NewType(int32_t* id, const char* name, int32_t parent) {
    *id = ParameterList_NewParameterType(name, parent);
    return *id;
}

}  // namespace

int32_t Level_PrintString(const char* text, ParameterPrintContext* context) {
    return PrintText(text, SIZE_MAX, context);
}

// Appends after the text already in the buffer. With capacity 300 and 100 characters there, room
// is 200, so at most 199 more characters fit, and never more than 255 from the value.
int32_t Level_PrintString256Handler(void* value, void* context) {
    ParameterPrintContext* p = Print(context);
    if (!p->zBuffer || p->nCapacity <= 0) return 0;
    const size_t have = strnlen(p->zBuffer, static_cast<size_t>(p->nCapacity - 1));
    const size_t room = static_cast<size_t>(p->nCapacity) - have;
    return String_sprintf(p->zBuffer + have, room, "%.255s", static_cast<const char*>(value));
}

// The text is written between double quotes, as is; null prints as "".
int32_t Level_DropDownComboParameterPrintHandler(void* value, void* context) {
    const char* text = *static_cast<char**>(value);
    return Printf(Print(context), "\"%s\"", text ? text : "");
}

// Each parent is created before the types that pass its id, for example FixedString before
// String16 and Real32x3 before RGB. Derived types such as RGB link no handlers of their own here.
// ObjectPos replaces only print, and Real32x9Exact replaces print, parse and count.
void Level_OpenParameterTypes() {
    LevelTypes& t = Level_tTypes;
    // Both events are created here and deleted in Close; this file links no handler to them.
    t.ePrintEx = ParameterList_NewParameterEvent();
    t.ePrintEx2 = ParameterList_NewParameterEvent();

    // Quat32 moves 20 bytes, four floats plus the counter, and reads five arguments.
    LinkSix(NewType(&t.eQuat32, "Quat32", -1), Quat32Print, Quat32Parse, CopyBytes<20>, PasteBytes<20>, SizeBytes<20>,
            CountN<5>);
    LinkSix(NewType(&t.eReal32, "Real32", -1), Reals32Print<1>, Reals32Parse<1>, CopyBytes<4>, PasteBytes<4>,
            SizeBytes<4>, CountN<1>);
    LinkSix(NewType(&t.eReal32x3, "Real32x3", -1), Reals32Print<3>, Reals32Parse<3>, CopyBytes<12>, PasteBytes<12>,
            SizeBytes<12>, CountN<3>);
    // Real32x9 moves 40 bytes but reads only the 3 angle arguments.
    LinkSix(NewType(&t.eReal32x9, "Real32x9", -1), Real32x9Print, Real32x9Parse, CopyBytes<40>, PasteBytes<40>,
            SizeBytes<40>, CountN<3>);
    LinkSix(NewType(&t.eReal64, "Real64", -1), Reals64Print<1>, Reals64Parse<1>, CopyBytes<8>, PasteBytes<8>,
            SizeBytes<8>, CountN<1>);
    LinkSix(NewType(&t.eReal64x3, "Real64x3", -1), Reals64Print<3>, Reals64Parse<3>, CopyBytes<24>, PasteBytes<24>,
            SizeBytes<24>, CountN<3>);
    LinkSix(NewType(&t.eInt32, "Int32", -1), Int32Print, Int32Parse, CopyBytes<4>, PasteBytes<4>, SizeBytes<4>,
            CountN<1>);
    LinkSix(NewType(&t.eInt16, "Int16", -1), Int16Print, Int16Parse, CopyBytes<2>, PasteBytes<2>, SizeBytes<2>,
            CountN<1>);
    LinkSix(NewType(&t.eVarString, "VarString", -1), VarStringPrint, VarStringParse, VarStringCopy, VarStringPaste,
            VarStringSize, CountN<1>);
    NewType(&t.eFixedString, "FixedString", -1);
    LinkSix(NewType(&t.eString16, "String16", t.eFixedString), FixedPrint<16>, FixedParse<16>, FixedCopy<16>,
            FixedPaste<16>, FixedSize<16>, CountN<1>);
    LinkSix(NewType(&t.eString32, "String32", t.eFixedString), FixedPrint<32>, FixedParse<32>, FixedCopy<32>,
            FixedPaste<32>, FixedSize<32>, CountN<1>);
    LinkSix(NewType(&t.eString256, "String256", t.eFixedString), FixedPrint<256>, FixedParse<256>, FixedCopy<256>,
            FixedPaste<256>, FixedSize<256>, CountN<1>);
    LinkSix(NewType(&t.eExpression, "LevelExpression", -1), ExpressionPrint, ExpressionParse, ExpressionCopy,
            ExpressionPaste, ExpressionSize, CountN<1>);
    // No parse handler is passed; the note moves 65 bytes.
    LinkSix(NewType(&t.eQTaskNote, "QTaskNote", -1), NotePrint, nullptr, NoteCopy, NotePaste,
            SizeBytes<LEVEL_NOTE_SIZE>, CountN<1>);
    LinkSix(NewType(&t.ebool8, "bool8", -1), bool8Print, bool8Parse, CopyBytes<1>, PasteBytes<1>, SizeBytes<1>,
            CountN<1>);
    NewType(&t.eGraph, "Graph", -1);
    // Graph links only copy, paste and size: nothing is moved and the size is 0.
    ParameterList_LinkParameterEventHandler(t.eGraph, ParameterList_GetCopyParameterEvent(), NothingMoved);
    ParameterList_LinkParameterEventHandler(t.eGraph, ParameterList_GetPasteParameterEvent(), NothingMoved);
    ParameterList_LinkParameterEventHandler(t.eGraph, ParameterList_GetGetSizeParameterEvent(), SizeBytes<0>);
    // Eleven reals, moved as 44 bytes.
    LinkSix(NewType(&t.eGraphEnvelope, "GraphEnvelope", -1), Reals32Print<11>, Reals32Parse<11>, CopyBytes<44>,
            PasteBytes<44>, SizeBytes<44>, CountN<11>);
    NewType(&t.eScriptFile, "ScriptFile", t.eString256);
    NewType(&t.eBitfield, "Bitfield", t.eInt32);
    NewType(&t.ePitchGraph, "PitchGraph", t.eGraphEnvelope);
    NewType(&t.eRGB, "RGB", t.eReal32x3);
    NewType(&t.eAngle, "Angle", t.eReal32);
    NewType(&t.eDegrees, "Degrees", t.eReal32);
    NewType(&t.eObjectPos, "ObjectPos", t.eReal64x3);
    ParameterList_LinkParameterEventHandler(t.eObjectPos, ParameterList_GetPrintParameterEvent(), ObjectPosPrint);
    NewType(&t.ePushButton, "PushButton", t.ebool8);
    NewType(&t.eDropDownCombo, "DropDownCombo", t.eVarString);
    NewType(&t.eReal32x9Exact, "Real32x9Exact", t.eReal32x9);
    // Real32x9Exact reads 10 arguments, nine reals and the counter, against the 3 of its parent.
    ParameterList_LinkParameterEventHandler(t.eReal32x9Exact, ParameterList_GetPrintParameterEvent(),
                                            Real32x9ExactPrint);
    ParameterList_LinkParameterEventHandler(t.eReal32x9Exact, ParameterList_GetParseParameterEvent(),
                                            Real32x9ExactParse);
    ParameterList_LinkParameterEventHandler(t.eReal32x9Exact, ParameterList_GetNumberOfArgumentsParameterEvent(),
                                            CountN<10>);
}

// Deletes every type id made by Open and sets it back to -1, then both events, so the getters
// afterwards return -1.
void Level_CloseParameterTypes() {
    LevelTypes& t = Level_tTypes;
    for (int32_t* id :
         {&t.eQuat32, &t.eReal32, &t.eReal32x3, &t.eReal32x9, &t.eReal64, &t.eReal64x3, &t.eInt32, &t.eInt16,
          &t.eVarString, &t.eFixedString, &t.eString16, &t.eString32, &t.eString256, &t.eExpression, &t.eQTaskNote,
          &t.ebool8, &t.eGraph, &t.eGraphEnvelope, &t.eScriptFile, &t.eBitfield, &t.ePitchGraph, &t.eRGB, &t.eAngle,
          &t.eDegrees, &t.eObjectPos, &t.ePushButton, &t.eDropDownCombo, &t.eReal32x9Exact}) {
        ParameterList_DeleteParameterType(*id);
        *id = -1;
    }
    ParameterList_DeleteParameterEvent(t.ePrintEx);
    ParameterList_DeleteParameterEvent(t.ePrintEx2);
    t.ePrintEx = t.ePrintEx2 = PARAMETERLIST_EVENT_NULL;
}

// Each getter returns the id made by Level_OpenParameterTypes, or -1 before Open and after
// Level_CloseParameterTypes.
int32_t Level_GetParameterTypeQuat32() { return Level_tTypes.eQuat32; }
int32_t Level_GetParameterTypeReal32() { return Level_tTypes.eReal32; }
int32_t Level_GetParameterTypeReal32x3() { return Level_tTypes.eReal32x3; }
int32_t Level_GetParameterTypeReal32x9() { return Level_tTypes.eReal32x9; }
int32_t Level_GetParameterTypeReal32x9Exact() { return Level_tTypes.eReal32x9Exact; }
int32_t Level_GetParameterTypeReal64() { return Level_tTypes.eReal64; }
int32_t Level_GetParameterTypeReal64x3() { return Level_tTypes.eReal64x3; }
int32_t Level_GetParameterTypeint32() { return Level_tTypes.eInt32; }
int32_t Level_GetParameterTypeint16() { return Level_tTypes.eInt16; }
int32_t Level_GetParameterTypeVarString() { return Level_tTypes.eVarString; }
int32_t Level_GetParameterTypeString16() { return Level_tTypes.eString16; }
int32_t Level_GetParameterTypeString32() { return Level_tTypes.eString32; }
int32_t Level_GetParameterTypeString256() { return Level_tTypes.eString256; }
int32_t Level_GetParameterTypeExpression() { return Level_tTypes.eExpression; }
int32_t Level_GetParameterTypeQTaskNote() { return Level_tTypes.eQTaskNote; }
int32_t Level_GetParameterTypebool8() { return Level_tTypes.ebool8; }
int32_t Level_GetParameterTypeGraph() { return Level_tTypes.eGraph; }
int32_t Level_GetParameterTypeGraphEnvelope() { return Level_tTypes.eGraphEnvelope; }
int32_t Level_GetParameterTypeScriptFile() { return Level_tTypes.eScriptFile; }
int32_t Level_GetParameterTypeBitfield() { return Level_tTypes.eBitfield; }
int32_t Level_GetParameterTypePitchGraph() { return Level_tTypes.ePitchGraph; }
int32_t Level_GetParameterTypeRGB() { return Level_tTypes.eRGB; }
int32_t Level_GetParameterTypeAngle() { return Level_tTypes.eAngle; }
int32_t Level_GetParameterTypeDegrees() { return Level_tTypes.eDegrees; }
int32_t Level_GetParameterTypeObjectPos() { return Level_tTypes.eObjectPos; }
int32_t Level_GetParameterTypePushButton() { return Level_tTypes.ePushButton; }
int32_t Level_GetParameterTypeDropDownCombo() { return Level_tTypes.eDropDownCombo; }
