/*
 * Parses a token stream into an expression tree and evaluates trees as integers, reals or text.
 * ParseLevel runs one nesting level, and ParseSteps alternates between expecting an operand and
 * expecting an operator. Each operand attaches under the pending operator, and each binary
 * operator is spliced in by climbing from the last operand. Groups, call arguments and conditional
 * branches recurse into a new level one deeper. A parse error is reported, tokens are skipped to
 * the next semicolon, and the level frees its partial tree. Evaluation walks the tree recursively;
 * each node visited costs one step of a shared step budget, and names resolve through a symbol
 * reference cached on their node.
 */
#include "script/expression.h"

#include <cstring>
#include <new>
#include <string>

#include "foundation/ldebug.h"
#include "foundation/memory.h"

namespace {

// Outcome of parsing one expression level.
enum ParseResult : int32_t {
    PARSE_ERROR = -1,  // reported; tokens skipped to the next semicolon
    PARSE_EMPTY = 0,   // the expression ended before it started
    PARSE_OK = 1,
};

// Spent steps stay spent until a new budget is set.
struct StepBudget {
    // Steps still allowed while the budget is on.
    int64_t nLeft = 0;
    // Off after a budget of zero or less was set; every step is then allowed.
    bool isOn = false;
    // Set by the first refused step, which also sets Script_isError once.
    bool isSpent = false;
};
StepBudget Expression_tBudget;

// Each message takes the line number and then the line's text, the two values Fail passes.
const char* const MSG_SYNTAX = "Syntax error in line %d: '%s'.";
const char* const MSG_LVALUE = "Syntax error in line %d, '%s'. Binary operator requires lvalue.";
const char* const MSG_INCOMPLETE = "Syntax error in line %d, '%s'. Syntax error in expression.";
const char* const MSG_OPERAND = "Syntax error in line %d: '%s'. Expected operand.";
const char* const MSG_SYNTAX_PLAIN = "Syntax error in line %d: '%s'";
const char* const MSG_COLON = "Expected ':' in line %d: '%s'";
const char* const MSG_PAREN = "Expected ')' in line %d: '%s'";
const char* const MSG_EOF = "Unexpected end of file in line %d: '%s'";
const char* const MSG_QUOTE = "Parse error (missing \" ?) in line %d: '%s'";
const char* const MSG_ARGS = "Too many arguments to function in line %d: '%s'";
const char* const MSG_DEEP = "Expression too deeply nested in line %d: '%s'";
const char* const MSG_LONG = "Text constant too long in line %d: '%s'";

// Integer arithmetic below runs on uint32_t so that overflow wraps modulo 2^32 instead of being
// signed overflow. Wrap turns the result back into int32_t, so 2147483647 + 1 gives -2147483648 on
// two's-complement targets.
int32_t Wrap(uint32_t value) { return int32_t(value); }

// ---------------------------------------------------------------- nodes

Expression* Expression_New(uint8_t type, const char* text, size_t length, int32_t line) {
    // One allocation holds the node and, right after it, the text with a terminating zero, so
    // deleting the node frees the text too. A 5-byte name takes sizeof(Expression) + 6 bytes.
    size_t extra = text ? length + 1 : 0;
    void* memory = Mem_Alloc(sizeof(Expression) + extra);
    auto* e = new (memory) Expression{};
    e->nType = type;
    // A leaf has depth 1; UpdateDepth and the group and call code raise it as children are added.
    e->nDepth = 1;
    e->nLine = line;
    if (text) {
        char* inline_text = reinterpret_cast<char*>(e + 1);
        std::memcpy(inline_text, text, length);
        inline_text[length] = 0;
        if (type == EXPRESSION_NAME) e->zName = inline_text;
        else e->zText = inline_text;
    }
    return e;
}

// Frees each argument tree, then the null-ended pointer array, then the ScriptArgs itself. A null
// args does nothing.
void DeleteArgs(ScriptArgs* args) {
    if (!args) return;
    if (args->aptArgs) {
        for (int32_t i = 0; i < args->nArgs; ++i) Expression_Delete(args->aptArgs[i]);
        Mem_DeAlloc(args->aptArgs);
    }
    Mem_DeAlloc(args);
}

int32_t DepthOf(const Expression* e) { return e ? e->nDepth : 0; }

// Recomputes the depth of e and of its ancestors after e gained a child.
// False when the tree grows too deep.
bool UpdateDepth(Expression* e) {
    // The walk stops once a node's stored depth already covers the new one, since nothing above
    // can change. Worked case: a root at depth 3 that gains a right subtree of depth 2 gets d = 3
    // and ends the walk. ptInner and ptArgs are not looked at; group and call nodes get their
    // depth when they are built.
    for (; e; e = e->ptParent) {
        int32_t d = DepthOf(e->ptLeft);
        if (DepthOf(e->ptRight) > d) d = DepthOf(e->ptRight);
        if (DepthOf(e->ptCondition) > d) d = DepthOf(e->ptCondition);
        ++d;
        if (d > EXPRESSION_MAX_DEPTH) return false;
        if (d <= e->nDepth) return true;
        e->nDepth = d;
    }
    return true;
}

// ---------------------------------------------------------------- parser

struct Parser {
    ParseContext* ptContext;
    // Nesting of this ParseLevel call. It is checked against EXPRESSION_MAX_DEPTH and passed on
    // one deeper to groups, arguments and branches.
    int32_t nDepth;
    bool isArgument;    // a comma ends the expression
    bool isFirstBranch; // a colon ends the expression
    // Top of the tree built so far; ParseLevel frees it on failure.
    Expression* ptRoot = nullptr;
    Expression* ptLast = nullptr;     // most recent operand: binary operators climb from here
    Expression* ptPending = nullptr;  // operator waiting for its right operand
};

Token& Current(ParseContext* c) { return c->tToken; }
bool AtEnd(ParseContext* c) { return c->tToken.nType == TOKEN_NONE; }
bool IsOp(ParseContext* c, int32_t op) {
    // Only token types up to TOKEN_CONDITIONAL carry an operator to compare; for other types
    // nOperator is not looked at.
    return c->tToken.nType <= TOKEN_CONDITIONAL && c->tToken.nOperator == op;
}
void Next(ParseContext* c) { Token_GetToken(c, &c->tToken); }
// Nodes record the context's line number plus one.
int32_t LineOf(ParseContext* c) { return ParseContext_GetLineNumber(c) + 1; }

// Reports a parse error and skips to the next semicolon, which stays current.
ParseResult Fail(ParseContext* c, const char* message) {
    Script_Error(message, ParseContext_GetLineNumber(c), ParseContext_GetLine(c));
    while (!AtEnd(c) && !IsOp(c, OP_SEMICOLON)) Next(c);
    return PARSE_ERROR;
}

ParseResult ParseLevel(ParseContext* c, Expression** tree, int32_t depth, bool isArgument, bool isFirstBranch);

// Links a new operand or unary operator where the expression expects one (the
// node is part of the tree even when the depth check fails).
bool Attach(Parser& p, Expression* node) {
    // Every operand after the first follows an operator that sets ptPending. With none pending,
    // nothing has been attached yet, and the node becomes the root.
    if (p.ptPending) {
        p.ptPending->ptRight = node;
        node->ptParent = p.ptPending;
        p.ptPending = nullptr;
        // The node's own depth is checked too, since a group or call arrives already deep.
        return node->nDepth <= EXPRESSION_MAX_DEPTH && UpdateDepth(node->ptParent);
    }
    p.ptRoot = node;
    return node->nDepth <= EXPRESSION_MAX_DEPTH;
}

// Puts node in the place of sub: the right operand of sub's parent (every
// node on the path up from the last operand is a right operand), or the root.
void Replace(Parser& p, Expression* sub, Expression* node) {
    node->ptParent = sub->ptParent;
    if (sub->ptParent) sub->ptParent->ptRight = node;
    else p.ptRoot = node;
    // The caller then stores sub as the new node's left operand or condition.
    sub->ptParent = node;
}

// Climbs from the last operand while the ancestor binds at least as tightly
// (left-to-right operators) or more tightly (right-to-left ones).
Expression* Climb(const Parser& p, int32_t op) {
    // Levels run from 1 (tightest) to 15 (comma). Worked case a - b + c: at '+', b's parent '-'
    // has level 4, not above 4, so the climb reaches '-' and '+' takes a - b as its left operand.
    // For a = b = c, '=' is right-to-left and its parent '=' at 14 is not below 14, so the climb
    // stops at b and the result is a = (b = c).
    int32_t level = Operator_GetLevel(op);
    bool isLeftToRight = Operator_IsLeftToRightAssociative(op);
    Expression* n = p.ptLast;
    while (n->ptParent) {
        int32_t above = n->ptParent->nLevel;
        if (isLeftToRight ? above > level : above >= level) break;
        n = n->ptParent;
    }
    return n;
}

// The argument list of a call, from its opening parenthesis to the closing
// one (current at the end).
ParseResult ParamFunction(ParseContext* c, Expression* name, int32_t depth) {
    // At most Script_nMaxFunctionArguments - 1 arguments are kept. Worked case with a maximum of
    // 10: the array grows from 8 to 9 slots, nine arguments fit, and a tenth reports the too-many
    // error.
    const int32_t limit = Script_nMaxFunctionArguments - 1;
    Expression** collected = nullptr;
    int32_t count = 0, capacity = 0, deepest = 0;
    // Frees the collected arguments on each failure path, since they are not yet linked to name.
    auto release = [&]() {
        for (int32_t i = 0; i < count; ++i) Expression_Delete(collected[i]);
        Mem_DeAlloc(collected);
    };
    for (;;) {
        Next(c);
        if (AtEnd(c)) {
            release();
            return Fail(c, MSG_QUOTE);
        }
        if (IsOp(c, OP_RPAREN)) break;
        Expression* arg = nullptr;
        // Each argument is parsed one level deeper with a comma ending it. An empty argument
        // returns PARSE_EMPTY without an error and is dropped, so f(a,,b) gets two arguments and
        // f(a,) one.
        if (ParseLevel(c, &arg, depth + 1, true, false) == PARSE_OK) {
            if (count >= limit) {
                Expression_Delete(arg);
                release();
                return Fail(c, MSG_ARGS);
            }
            if (count == capacity) {
                int32_t grown = capacity ? capacity * 2 : 8;
                if (grown > limit) grown = limit;
                auto** bigger = static_cast<Expression**>(Mem_Alloc(sizeof(Expression*) * size_t(grown)));
                if (count) std::memcpy(bigger, collected, sizeof(Expression*) * size_t(count));
                Mem_DeAlloc(collected);
                collected = bigger;
                capacity = grown;
            }
            collected[count++] = arg;
            if (arg->nDepth > deepest) deepest = arg->nDepth;
        }
        // After an empty or failed argument the list goes on with the next one.
        if (IsOp(c, OP_COMMA)) continue;
        if (IsOp(c, OP_RPAREN)) break;
        release();
        return Fail(c, AtEnd(c) ? MSG_QUOTE : MSG_SYNTAX_PLAIN);
    }

    auto* args = static_cast<ScriptArgs*>(Mem_Alloc(sizeof(ScriptArgs)));
    *args = ScriptArgs{};
    args->nArgs = count;
    args->isByteCode = 0;
    args->aptArgs = nullptr;
    if (count) {
        // One extra slot holds a null after the last argument; with no arguments aptArgs stays
        // null.
        args->aptArgs = static_cast<Expression**>(Mem_Alloc(sizeof(Expression*) * size_t(count + 1)));
        for (int32_t i = 0; i < count; ++i) {
            args->aptArgs[i] = collected[i];
            collected[i]->ptParent = name;
        }
        args->aptArgs[count] = nullptr;
    }
    Mem_DeAlloc(collected);
    name->ptArgs = args;
    // A call node is one deeper than its deepest argument; with no arguments it stays at depth 1.
    name->nDepth = deepest + 1;
    return PARSE_OK;
}

// An operand where one is expected. The token after it is current at the end.
ParseResult ParseOperand(Parser& p, Expression** out) {
    ParseContext* c = p.ptContext;
    Token& t = Current(c);
    const int32_t line = LineOf(c);
    switch (t.nType) {
    case TOKEN_INTEGER:
        *out = Expression_New(EXPRESSION_INTEGER, nullptr, 0, line);
        (*out)->nValue = t.nValue;
        Next(c);
        return PARSE_OK;
    case TOKEN_REAL:
        *out = Expression_New(EXPRESSION_REAL, nullptr, 0, line);
        (*out)->fValue = t.fValue;
        Next(c);
        return PARSE_OK;
    case TOKEN_TEXT: {
        // Texts written next to each other are one constant.
        std::string joined = t.zText;
        for (Next(c); t.nType == TOKEN_TEXT; Next(c)) {
            joined += t.zText;
            // The limit is tested on the joined text after each piece is appended; "ab" "cd"
            // becomes one text node holding abcd.
            if (joined.size() > size_t(EXPRESSION_MAX_TEXT)) return Fail(c, MSG_LONG);
        }
        *out = Expression_New(EXPRESSION_TEXT, joined.data(), joined.size(), line);
        return PARSE_OK;
    }
    case TOKEN_WORD: {
        // A word followed by '(' is a call: its arguments hang in the name node's ptArgs, and the
        // closing parenthesis is skipped here. A word without one is a plain name.
        Expression* name = Expression_New(EXPRESSION_NAME, t.zText, std::strlen(t.zText), line);
        Next(c);
        if (IsOp(c, OP_LPAREN)) {
            if (ParamFunction(c, name, p.nDepth) != PARSE_OK) {
                Expression_Delete(name);
                return PARSE_ERROR;
            }
            Next(c);
        }
        *out = name;
        return PARSE_OK;
    }
    default:
        break;
    }

    // A parenthesised group.
    Next(c);
    // Any other token in operand position is taken as a group's opening parenthesis and skipped.
    // The inner expression is parsed one level deeper, with commas acting as operators and no
    // colon ending it.
    if (AtEnd(c)) return Fail(c, MSG_EOF);
    Expression* inner = nullptr;
    ParseResult r = ParseLevel(c, &inner, p.nDepth + 1, false, false);
    if (r == PARSE_ERROR) return r;
    // A group is accepted only when it parsed an expression and ')' is current; '(a' at the end of
    // input reports end of file.
    if (!IsOp(c, OP_RPAREN) || r == PARSE_EMPTY) {
        Expression_Delete(inner);
        if (AtEnd(c)) return Fail(c, MSG_EOF);
        return Fail(c, r == PARSE_EMPTY && IsOp(c, OP_RPAREN) ? MSG_INCOMPLETE : MSG_PAREN);
    }
    // The group node keeps its content in ptInner, and climbing starts at the group node, so (a +
    // b) * c stays grouped.
    Expression* group = Expression_New(EXPRESSION_GROUP, nullptr, 0, line);
    group->ptInner = inner;
    group->nDepth = inner->nDepth + 1;
    inner->ptParent = group;
    Next(c);
    *out = group;
    return PARSE_OK;
}

// condition ? a : b, at the question mark. The condition is the subtree
// climbed to from the last operand; b completes the enclosing expression.
ParseResult ParseConditional(Parser& p) {
    ParseContext* c = p.ptContext;
    const int32_t line = LineOf(c);
    // Worked case x = a < b ? c : d: b climbs past '<' (level 6) and stops under '=' (level 14,
    // not below 13). The condition is a < b, and the result is x = ((a < b) ? c : d).
    Expression* condition = Climb(p, OP_QUESTION);

    Next(c);
    if (AtEnd(c)) return Fail(c, MSG_EOF);
    Expression* whenTrue = nullptr;
    // The true branch is parsed with isFirstBranch set, so its colon ends it.
    ParseResult r = ParseLevel(c, &whenTrue, p.nDepth + 1, false, true);
    if (r == PARSE_ERROR) return r;
    if (r == PARSE_EMPTY || !IsOp(c, OP_COLON)) {
        // Until Replace links them, the branches are not reachable from ptRoot, so each failure
        // path deletes whenTrue itself. A failed whenFalse was already freed by its own
        // ParseLevel.
        Expression_Delete(whenTrue);
        return Fail(c, AtEnd(c) ? MSG_EOF : MSG_COLON);
    }
    Next(c);
    if (AtEnd(c)) {
        Expression_Delete(whenTrue);
        return Fail(c, MSG_EOF);
    }
    Expression* whenFalse = nullptr;
    // The false branch inherits isFirstBranch. In a ? b ? c : d : e the inner conditional sits in
    // the outer true branch, so its false branch d must stop at the colon before e.
    r = ParseLevel(c, &whenFalse, p.nDepth + 1, false, p.isFirstBranch);
    if (r != PARSE_OK) {
        Expression_Delete(whenTrue);
        return r == PARSE_ERROR ? r : Fail(c, MSG_INCOMPLETE);
    }

    Expression* node = Expression_New(EXPRESSION_CONDITIONAL, nullptr, 0, line);
    node->nOperator = OP_QUESTION;
    node->nLevel = uint8_t(Operator_GetLevel(OP_QUESTION));
    Replace(p, condition, node);
    node->ptCondition = condition;
    node->ptLeft = whenTrue;
    node->ptRight = whenFalse;
    whenTrue->ptParent = node;
    whenFalse->ptParent = node;
    // node is already linked into the tree here, so on failure ParseLevel frees it with the rest.
    if (!UpdateDepth(node)) return Fail(c, MSG_DEEP);
    return PARSE_OK;
}

// The end of the expression: the token that ends it is current.
bool EndsExpression(const Parser& p) {
    ParseContext* c = p.ptContext;
    const Token& t = Current(c);
    return t.nType == TOKEN_NONE || t.nType == TOKEN_CLOSE || (p.isArgument && IsOp(c, OP_COMMA)) ||
           (p.isFirstBranch && IsOp(c, OP_COLON));
}

ParseResult ParseSteps(Parser& p) {
    ParseContext* c = p.ptContext;
    for (;;) {
        // Where an operand is expected.
        Token& t = Current(c);
        // A colon is not an end where an operand is expected, so a branch with nothing before its
        // colon falls to the errors below. At the end with no tree yet the level is empty, which
        // is not reported; after an operator, as in a +, the expression is incomplete.
        if (EndsExpression(p) && !IsOp(c, OP_COLON)) {
            if (!p.ptRoot) return PARSE_EMPTY;
            return Fail(c, MSG_INCOMPLETE);
        }
        // In operand position '+' and '-' are unary and become OP_PLUS and OP_MINUS. The unary
        // node becomes pending, so the next operand, or a further unary operator as in - - a,
        // becomes its right operand.
        if (t.nType == TOKEN_UNARY || IsOp(c, OP_ADD) || IsOp(c, OP_SUB)) {
            int32_t op = t.nOperator == OP_ADD ? OP_PLUS : t.nOperator == OP_SUB ? OP_MINUS : t.nOperator;
            Expression* unary = Expression_New(EXPRESSION_OPERATOR, nullptr, 0, LineOf(c));
            unary->nOperator = uint8_t(op);
            unary->nLevel = uint8_t(Operator_GetLevel(op));
            if (!Attach(p, unary)) return Fail(c, MSG_DEEP);
            p.ptPending = unary;
            Next(c);
            continue;
        }
        // A '?' here has no condition before it.
        if (t.nType == TOKEN_CONDITIONAL) return Fail(c, MSG_OPERAND);
        // No operator except '(' can start an operand.
        if (t.nType == TOKEN_OPERATOR && !IsOp(c, OP_LPAREN)) return Fail(c, MSG_LVALUE);

        Expression* operand = nullptr;
        ParseResult r = ParseOperand(p, &operand);
        if (r != PARSE_OK) return r;
        if (!Attach(p, operand)) return Fail(c, MSG_DEEP);
        // A unary operator read before this operand is its parent. So - a * b climbs from a past
        // '-' (level 2) and gives (-a) * b.
        p.ptLast = operand;

        // Where an operator is expected.
        if (EndsExpression(p)) return PARSE_OK;
        // A colon that does not end this level, as in a : b outside a true branch, is a syntax
        // error.
        if (IsOp(c, OP_COLON)) return Fail(c, MSG_SYNTAX_PLAIN);
        // The conditional takes the rest of the level, so the level ends when it returns.
        if (IsOp(c, OP_QUESTION)) return ParseConditional(p);
        // Two operands in a row, or an operand followed by '(' as in a (b), are rejected.
        if (t.nType != TOKEN_OPERATOR || IsOp(c, OP_LPAREN)) return Fail(c, MSG_SYNTAX);

        int32_t op = t.nOperator;
        Expression* binary = Expression_New(EXPRESSION_OPERATOR, nullptr, 0, LineOf(c));
        binary->nOperator = uint8_t(op);
        binary->nLevel = uint8_t(Operator_GetLevel(op));
        Expression* sub = Climb(p, op);
        Replace(p, sub, binary);
        binary->ptLeft = sub;
        // binary starts at depth 1 and is raised from its left operand; Attach adds its right
        // operand later.
        if (!UpdateDepth(binary)) return Fail(c, MSG_DEEP);
        p.ptPending = binary;
        Next(c);
    }
}

ParseResult ParseLevel(ParseContext* c, Expression** tree, int32_t depth, bool isArgument, bool isFirstBranch) {
    *tree = nullptr;
    // depth counts recursion into groups, arguments and branches. The tree's own depth is limited
    // separately by UpdateDepth and Attach.
    if (depth > EXPRESSION_MAX_DEPTH) return Fail(c, MSG_DEEP);
    Parser p{c, depth, isArgument, isFirstBranch};
    ParseResult r = ParseSteps(p);
    if (r != PARSE_OK) {
        // On any failure the partial tree is freed and *tree stays null, so the caller never
        // receives a half-built tree.
        Expression_Delete(p.ptRoot);
        return r;
    }
    *tree = p.ptRoot;
    return PARSE_OK;
}

// ---------------------------------------------------------------- evaluation

Symbol* Resolve(Expression* name) {
    // A cached reference whose symbol has gone is dropped, and the name is looked up again through
    // a new reference.
    SymbolReference* ref = name->ptReference;
    if (ref && !ref->ptSymbol) {
        Symbol_DeleteReference(ref);
        ref = name->ptReference = nullptr;
    }
    if (!ref) ref = name->ptReference = Symbol_NewReference(name->zName);
    if (!ref) {
        Script_Error("Unknown identifier '%s' in expression, line %d", name->zName, name->nLine);
        return nullptr;
    }
    return ref->ptSymbol;
}

bool Call(Expression* name, ScriptValue* value) {
    // The call node's arguments go to the callable as unevaluated trees. The caller reads the
    // result as an integer, real or text.
    Symbol* symbol = Resolve(name);
    if (!symbol) return false;
    *value = symbol->pfCallable(symbol->nContext, name->ptArgs);
    return true;
}

// Evaluates value by the variable's type and stores it. The symbol is checked
// again after the evaluation, which may have removed it.
void Expression_AssignToSymbol(Expression* name, Symbol* symbol, Expression* value) {
    // The value is evaluated in the variable's type, whatever the expression's form: assigning 2.5
    // to an integer variable goes through Expression_EvalInt.
    const int32_t type = symbol->eValueType;
    int32_t n = 0;
    double f = 0.0;
    char scratch[EXPRESSION_TEXT_SIZE];
    if (type == SYMBOL_TYPE_REAL) f = Expression_EvalFloat(value);
    else if (type == SYMBOL_TYPE_TEXT) Expression_EvalString(value, scratch, sizeof(scratch));
    else n = Expression_EvalInt(value);

    if (!name->ptReference || name->ptReference->ptSymbol != symbol) return;
    // nContext holds the variable's address and nSize its size in bytes.
    void* storage = reinterpret_cast<void*>(symbol->nContext);
    if (type == SYMBOL_TYPE_REAL) {
        std::memcpy(storage, &f, sizeof(f));
    } else if (type == SYMBOL_TYPE_TEXT) {
        const int32_t size = symbol->nSize;
        if (size <= 0) return;
        auto* text = static_cast<char*>(storage);
        size_t length = std::strlen(scratch);
        // Text is cut to nSize - 1 bytes and terminated: with nSize 4, hello is stored as hel.
        if (length > size_t(size - 1)) length = size_t(size - 1);
        std::memcpy(text, scratch, length);
        text[length] = 0;
        text[size - 1] = 0;
    } else if (symbol->nSize == 1) {
        // Integers are narrowed to the variable's width, so 300 stored in a 1-byte variable
        // becomes 44. A size other than 1 or 2 gets all 4 bytes.
        auto v = int8_t(n);
        std::memcpy(storage, &v, sizeof(v));
    } else if (symbol->nSize == 2) {
        auto v = int16_t(n);
        std::memcpy(storage, &v, sizeof(v));
    } else {
        std::memcpy(storage, &n, sizeof(n));
    }
}

// The store of an assignment. False when nothing was stored; the caller's
// value is then 0, 0.0 or no text.
bool Assign(Expression* e) {
    // The left operand must be a name node. Only variables take a value; constants get their own
    // message, and any other symbol kind a syntax error.
    Expression* name = e->ptLeft;
    if (!name || name->nType != EXPRESSION_NAME) {
        Script_Error("Syntax error in assignment, line %d", e->nLine);
        return false;
    }
    Symbol* symbol = Resolve(name);
    if (!symbol) return false;
    if (symbol->eKind == SYMBOL_CONSTANT) {
        Script_Error("Expression: Cannot assign to constant, line %d", e->nLine);
        return false;
    }
    if (symbol->eKind != SYMBOL_VARIABLE) {
        Script_Error("Syntax error in assignment, line %d", e->nLine);
        return false;
    }
    Expression_AssignToSymbol(name, symbol, e->ptRight);
    return true;
}

int32_t EvalIntOperator(Expression* e) {
    Expression* l = e->ptLeft;
    Expression* r = e->ptRight;
    switch (e->nOperator) {
    case OP_ADD: {
        // The left value is read into a before the right operand is evaluated, because the two
        // operands of one C++ expression are unsequenced. This keeps calls on the left happening
        // first.
        int32_t a = Expression_EvalInt(l);
        return Wrap(uint32_t(a) + uint32_t(Expression_EvalInt(r)));
    }
    case OP_SUB: {
        int32_t a = Expression_EvalInt(l);
        return Wrap(uint32_t(a) - uint32_t(Expression_EvalInt(r)));
    }
    case OP_MUL: {
        int32_t a = Expression_EvalInt(l);
        return Wrap(uint32_t(a) * uint32_t(Expression_EvalInt(r)));
    }
    case OP_DIV: {
        // Division evaluates the divisor first. A zero divisor sets Script_isError and returns 0
        // without evaluating the left operand.
        int32_t b = Expression_EvalInt(r);
        if (b == 0) {
            Script_isError = 1;
            return 0;
        }
        int32_t a = Expression_EvalInt(l);
        if (b == -1) return Wrap(0u - uint32_t(a));  // INT_MIN / -1 wraps to INT_MIN
        return a / b;
    }
    case OP_SHL: {
        int32_t a = Expression_EvalInt(l);
        // The shift count is masked to 0-31, so a count of 33 shifts by 1.
        return Wrap(uint32_t(a) << (Expression_EvalInt(r) & 31));
    }
    case OP_SHR: {
        int32_t a = Expression_EvalInt(l);
        return a >> (Expression_EvalInt(r) & 31);
    }
    case OP_BITAND: {
        int32_t a = Expression_EvalInt(l);
        return a & Expression_EvalInt(r);
    }
    case OP_BITOR: {
        int32_t a = Expression_EvalInt(l);
        return a | Expression_EvalInt(r);
    }
    case OP_BITXOR: {
        int32_t a = Expression_EvalInt(l);
        return a ^ Expression_EvalInt(r);
    }
    case OP_BITNOT: return ~Expression_EvalInt(r);
    case OP_EQ: {
        int32_t a = Expression_EvalInt(l);
        return a == Expression_EvalInt(r);
    }
    case OP_NE: {
        int32_t a = Expression_EvalInt(l);
        return a != Expression_EvalInt(r);
    }
    case OP_LT: {
        int32_t a = Expression_EvalInt(l);
        return a < Expression_EvalInt(r);
    }
    case OP_GT: {
        int32_t a = Expression_EvalInt(l);
        return a > Expression_EvalInt(r);
    }
    case OP_LE: {
        int32_t a = Expression_EvalInt(l);
        return a <= Expression_EvalInt(r);
    }
    case OP_GE: {
        int32_t a = Expression_EvalInt(l);
        return a >= Expression_EvalInt(r);
    }
    case OP_NOT: return !Expression_EvalInt(r);
    case OP_PLUS: return Expression_EvalInt(r);
    case OP_MINUS: return Wrap(0u - uint32_t(Expression_EvalInt(r)));
    // && and || skip the right operand when the left one decides the result.
    case OP_AND: return Expression_EvalInt(l) && Expression_EvalInt(r);
    case OP_OR: return Expression_EvalInt(l) || Expression_EvalInt(r);
    // The left value is evaluated only for its effects and then dropped.
    case OP_COMMA:
        Expression_EvalInt(l);
        return Expression_EvalInt(r);
    case OP_ASSIGN: return Assign(e) ? Expression_EvalInt(r) : 0;
    // Operators not handled above give 0.
    default: return 0;
    }
}

double EvalFloatOperator(Expression* e) {
    Expression* l = e->ptLeft;
    Expression* r = e->ptRight;
    switch (e->nOperator) {
    case OP_ADD: {
        double a = Expression_EvalFloat(l);
        return a + Expression_EvalFloat(r);
    }
    case OP_SUB: {
        double a = Expression_EvalFloat(l);
        return a - Expression_EvalFloat(r);
    }
    case OP_MUL: {
        double a = Expression_EvalFloat(l);
        return a * Expression_EvalFloat(r);
    }
    case OP_DIV: {
        // As with integers, the divisor comes first, and a zero divisor keeps the left operand
        // from being evaluated.
        double b = Expression_EvalFloat(r);
        if (b == 0.0) {
            Script_isError = 1;
            return 0.0;
        }
        return Expression_EvalFloat(l) / b;
    }
    case OP_EQ: {
        double a = Expression_EvalFloat(l);
        return a == Expression_EvalFloat(r) ? 1.0 : 0.0;
    }
    case OP_NE: {
        double a = Expression_EvalFloat(l);
        return a != Expression_EvalFloat(r) ? 1.0 : 0.0;
    }
    case OP_LT: {
        double a = Expression_EvalFloat(l);
        return a < Expression_EvalFloat(r) ? 1.0 : 0.0;
    }
    case OP_GT: {
        double a = Expression_EvalFloat(l);
        return a > Expression_EvalFloat(r) ? 1.0 : 0.0;
    }
    case OP_LE: {
        double a = Expression_EvalFloat(l);
        return a <= Expression_EvalFloat(r) ? 1.0 : 0.0;
    }
    case OP_GE: {
        double a = Expression_EvalFloat(l);
        return a >= Expression_EvalFloat(r) ? 1.0 : 0.0;
    }
    case OP_NOT: return Expression_EvalFloat(r) == 0.0 ? 1.0 : 0.0;
    case OP_AND: return Expression_EvalFloat(l) != 0.0 && Expression_EvalFloat(r) != 0.0 ? 1.0 : 0.0;
    case OP_OR: return Expression_EvalFloat(l) != 0.0 || Expression_EvalFloat(r) != 0.0 ? 1.0 : 0.0;
    case OP_PLUS: return Expression_EvalFloat(r);
    case OP_MINUS: return -Expression_EvalFloat(r);
    case OP_COMMA:
        Expression_EvalFloat(l);
        return Expression_EvalFloat(r);
    case OP_ASSIGN: return Assign(e) ? Expression_EvalFloat(r) : 0.0;
    // Bit operators have no real form: they are evaluated as integers.
    case OP_BITAND:
    case OP_BITOR:
    case OP_BITXOR:
    case OP_BITNOT:
    case OP_SHL:
    case OP_SHR: return double(EvalIntOperator(e));
    default: return 0.0;
    }
}

// Copies text cut to capacity - 1 bytes.
char* CopyText(char* buffer, int32_t capacity, const char* text) {
    // memmove allows text to overlap buffer. With capacity 4, hello gives hel; with capacity 1 the
    // result is an empty text.
    size_t length = std::strlen(text);
    if (length > size_t(capacity - 1)) length = size_t(capacity - 1);
    std::memmove(buffer, text, length);
    buffer[length] = 0;
    return buffer;
}

// Signals failure by returning null while buffer still holds a terminated text of one space, when
// capacity allows.
char* NoText(char* buffer, int32_t capacity) {
    CopyText(buffer, capacity, " ");
    return nullptr;
}

// Limits a piece to EXPRESSION_TEXT_SIZE, the size of the scratch arrays, even when the caller's
// buffer is larger.
int32_t ScratchCapacity(int32_t capacity) {
    return capacity < EXPRESSION_TEXT_SIZE ? capacity : EXPRESSION_TEXT_SIZE;
}

}  // namespace

// ---------------------------------------------------------------- public

int32_t Operator_GetLevel(int32_t op) {
    // Lower numbers bind tighter; an unknown operator is reported through LDebug_Fatal.
    switch (op) {
    case OP_CALL: return 1;
    case OP_PLUS:
    case OP_MINUS:
    case OP_BITNOT:
    case OP_NOT: return 2;
    case OP_MUL:
    case OP_DIV: return 3;
    case OP_ADD:
    case OP_SUB: return 4;
    case OP_SHL:
    case OP_SHR: return 5;
    case OP_LT:
    case OP_GT:
    case OP_LE:
    case OP_GE: return 6;
    case OP_EQ:
    case OP_NE: return 7;
    case OP_BITAND: return 8;
    case OP_BITXOR: return 9;
    case OP_BITOR: return 10;
    case OP_AND: return 11;
    case OP_OR: return 12;
    case OP_QUESTION: return 13;
    case OP_ASSIGN: return 14;
    case OP_COMMA: return 15;
    default: LDebug_Fatal("Script: Internal Error: Unknown opcode: %02X.", unsigned(op));
    }
}

int32_t Operator_IsUnary(int32_t op) {
    return op == OP_PLUS || op == OP_MINUS || op == OP_BITNOT || op == OP_NOT;
}

// Unary operators (level 2), the conditional (13) and assignment (14) group right to left.
int32_t Operator_IsLeftToRightAssociative(int32_t op) {
    int32_t level = Operator_GetLevel(op);
    return level != 2 && level != 13 && level != 14;
}

// Reads the first token before parsing and returns 0 when there is none. The result is 1 only when
// a tree was built; an empty or failed expression gives 0 with *tree null.
int32_t Expression_Build(ParseContext* context, Expression** tree) {
    *tree = nullptr;
    if (!Token_GetToken(context, &context->tToken)) return 0;
    return Expression_Parse(context, tree, 0, 0);
}

// A nonzero isArgument makes a comma end the expression, as in a call's argument list.
int32_t Expression_Parse(ParseContext* context, Expression** tree, int32_t depth, int32_t isArgument) {
    return ParseLevel(context, tree, depth, isArgument != 0, false) == PARSE_OK;
}

// Frees the children first, then the argument lists and the cached symbol reference, then the node
// together with its inline text.
void Expression_Delete(Expression* tree) {
    if (!tree) return;
    Expression_Delete(tree->ptLeft);
    Expression_Delete(tree->ptRight);
    Expression_Delete(tree->ptInner);
    Expression_Delete(tree->ptCondition);
    DeleteArgs(tree->ptArgs);
    if (tree->ptReference) Symbol_DeleteReference(tree->ptReference);
    // The destructor is run by hand because the node was built with placement new in a Mem_Alloc
    // block.
    tree->~Expression();
    Mem_DeAlloc(tree);
}

int32_t Expression_GetLine(const Expression* tree) { return tree ? tree->nLine : 0; }

int32_t Expression_EvalInt(Expression* e) {
    // Every node visited takes one step; a null node or a refused step gives 0.
    if (!e || !Expression_TakeStep()) return 0;
    switch (e->nType) {
    case EXPRESSION_INTEGER: return e->nValue;
    case EXPRESSION_REAL: return Script_RealToInt(e->fValue);
    case EXPRESSION_NAME: {
        ScriptValue v;
        return Call(e, &v) ? v.nInteger : 0;
    }
    case EXPRESSION_GROUP: return Expression_EvalInt(e->ptInner);
    case EXPRESSION_CONDITIONAL:
        // Only the chosen branch is evaluated.
        return Expression_EvalInt(e->ptCondition) ? Expression_EvalInt(e->ptLeft) : Expression_EvalInt(e->ptRight);
    case EXPRESSION_OPERATOR: return EvalIntOperator(e);
    default: return 0;
    }
}

double Expression_EvalFloat(Expression* e) {
    if (!e || !Expression_TakeStep()) return 0.0;
    switch (e->nType) {
    case EXPRESSION_INTEGER: return double(e->nValue);
    case EXPRESSION_REAL: return e->fValue;
    case EXPRESSION_NAME: {
        ScriptValue v;
        return Call(e, &v) ? v.fReal : 0.0;
    }
    case EXPRESSION_GROUP: return Expression_EvalFloat(e->ptInner);
    case EXPRESSION_CONDITIONAL:
        // The real condition passes through Script_RealToInt first, so it is tested as the integer
        // it converts to, not against 0.0.
        return Script_RealToInt(Expression_EvalFloat(e->ptCondition)) ? Expression_EvalFloat(e->ptLeft)
                                                                : Expression_EvalFloat(e->ptRight);
    case EXPRESSION_OPERATOR: return EvalFloatOperator(e);
    default: return 0.0;
    }
}

char* Expression_EvalString(Expression* e, char* buffer, int32_t capacity) {
    // Bad arguments give null without touching buffer; a refused step gives null with a single
    // space in buffer.
    if (!e || !buffer || capacity < 1) return nullptr;
    if (!Expression_TakeStep()) return NoText(buffer, capacity);
    switch (e->nType) {
    case EXPRESSION_TEXT: return CopyText(buffer, capacity, e->zText);
    case EXPRESSION_NAME: {
        ScriptValue v;
        if (!Call(e, &v)) return NoText(buffer, capacity);
        // A callable that returns no text gives an empty text, not a failure.
        return CopyText(buffer, capacity, v.zText ? v.zText : "");
    }
    case EXPRESSION_GROUP:
        // As if evaluated into a scratch buffer and copied.
        return Expression_EvalString(e->ptInner, buffer, ScratchCapacity(capacity)) ? buffer : nullptr;
    case EXPRESSION_INTEGER:
    case EXPRESSION_REAL:
        Script_Error("Numeric member in string expression. Line %d.", e->nLine);
        return NoText(buffer, capacity);
    case EXPRESSION_OPERATOR:
        switch (e->nOperator) {
        case OP_ADD: {
            // Left is evaluated into buffer and right into a scratch array, then right is appended
            // with the capacity that is left. With capacity 8, below EXPRESSION_TEXT_SIZE, ab +
            // cdefgh gives abcdefg.
            if (!Expression_EvalString(e->ptLeft, buffer, ScratchCapacity(capacity))) return nullptr;
            char right[EXPRESSION_TEXT_SIZE];
            if (!Expression_EvalString(e->ptRight, right, sizeof(right))) return NoText(buffer, capacity);
            size_t used = std::strlen(buffer);
            CopyText(buffer + used, capacity - int32_t(used), right);
            return buffer;
        }
        case OP_COMMA:
            // The left text is written into buffer and then overwritten by the right text.
            Expression_EvalString(e->ptLeft, buffer, capacity);
            return Expression_EvalString(e->ptRight, buffer, capacity);
        case OP_ASSIGN:
            if (!Assign(e)) return NoText(buffer, capacity);
            return Expression_EvalString(e->ptRight, buffer, capacity);
        default: break;
        }
        break;
    default: break;
    }
    // Conditionals and any other operator have no text form and end here.
    Script_Error("Syntax error in string expression, line %d", e->nLine);
    return NoText(buffer, capacity);
}

// A budget of zero or less turns counting off, and every call clears the spent flag. Worked case:
// with a budget of 3, 1 + 2 uses all three steps, and a fourth node would evaluate as 0 and set
// Script_isError.
void Expression_SetStepBudget(int64_t steps) {
    Expression_tBudget.nLeft = steps;
    Expression_tBudget.isOn = steps > 0;
    Expression_tBudget.isSpent = false;
}

int32_t Expression_IsStepBudgetSpent() { return Expression_tBudget.isSpent; }

int32_t Expression_TakeStep() {
    StepBudget& b = Expression_tBudget;
    if (!b.isOn) return 1;
    if (b.nLeft > 0) {
        --b.nLeft;
        return 1;
    }
    // Script_isError is set only by the first refused step.
    if (!b.isSpent) {
        b.isSpent = true;
        Script_isError = 1;
    }
    return 0;
}
