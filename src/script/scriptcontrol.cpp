/*
 * Parses script statements into trees of control blocks, and runs or frees those trees.
 * ParseStatement reads either one statement or a braced list and sends keyword-led statements to
 * ScriptControl_ParseControlBlock, which dispatches to the if and while parsers. Those parsers
 * call back into ParseStatement for their branches, with depth counting the nesting. Each parser
 * starts at the current token, nulls its out pointer first and frees the block it built on
 * failure, so a caller owns a tree only after a return of 1. ScriptControlBlock_Execute interprets
 * a tree directly, and ScriptControlBlock_Delete frees it recursively together with its
 * expressions.
 */
#include "script/scriptcontrol.h"

#include <cstring>
#include <new>

#include "foundation/ldebug.h"
#include "foundation/memory.h"

namespace {

// Allocates with Mem_Alloc, value-initialises with placement new and stamps the type.
// ScriptControlBlock_Delete releases the block with Mem_DeAlloc without running a destructor.
template <typename T>
T* NewBlock(int32_t type) {
    auto* block = new (Mem_Alloc(sizeof(T))) T{};
    block->nType = type;
    return block;
}

ScriptControlList* NewList() {
    auto* list = NewBlock<ScriptControlList>(SCRIPTCONTROL_BLOCK);
    List_Init(&list->tStatements);
    return list;
}

// Reads the next token; false at the end of the input.
bool Next(ParseContext* c) { return Token_GetToken(c, &c->tToken) != 0; }
// Keyword id of the current token, or SCRIPTKEYWORD_NONE when it is no keyword.
int32_t Keyword(const ParseContext* c) { return ScriptControl_GetKeywordId(&c->tToken); }
bool IsOpenParen(const ParseContext* c) {
    return c->tToken.nType == TOKEN_OPERATOR && c->tToken.nOperator == OP_LPAREN;
}

void UnexpectedEnd() { Script_Error("Unexpected end of file."); }

// Unlinks each node before freeing its block, so the list stays valid while it empties.
void DeleteList(List* list) {
    while (Node* node = List_First(list)) {
        Node_Remove(node);
        ScriptControlBlock_Delete(ScriptControlBlock_FromNode(node));
    }
}

// Parses one statement, or a braced block when the current token opens one.
int32_t ParseStatement(ParseContext* c, ScriptControlBlock** out, int32_t depth) {
    *out = nullptr;
    // Depth rises by one for each nested branch or braced block, which bounds the recursion.
    if (depth > SCRIPTCONTROL_MAX_DEPTH) {
        Script_Error("Statements nested too deeply in line %d", ScriptControl_GetLinenumber(c));
        return 0;
    }
    ScriptControlList* block = NewList();
    // A statement that starts with an opening brace collects statements up to the closing brace;
    // otherwise exactly one statement is parsed. Either way the result comes back wrapped in a
    // list block.
    const bool isMulti = Keyword(c) == SCRIPTKEYWORD_OPEN;
    if (isMulti && !Next(c)) {
        UnexpectedEnd();
        ScriptControlBlock_Delete(block);
        return 0;
    }
    for (;;) {
        const int32_t id = Keyword(c);
        ScriptControlBlock* statement = nullptr;
        // A closing brace ends only a braced list, and it stays the current token for the caller
        // to read past.
        if (id == SCRIPTKEYWORD_CLOSE) {
            if (isMulti) break;
            Script_Error("Unexpected '}' in line %d", ScriptControl_GetLinenumber(c));
            ScriptControlBlock_Delete(block);
            return 0;
        }
        // Every keyword, the opening brace included, goes to the control block parser, which also
        // reports keywords that cannot start a statement.
        if (id != SCRIPTKEYWORD_NONE) {
            if (!ScriptControl_ParseControlBlock(c, &statement, depth)) {
                ScriptControlBlock_Delete(block);
                return 0;
            }
        } else {
            Expression* expression = nullptr;
            if (!Expression_Parse(c, &expression, 0, 0)) {
                // The abort message is added only when the expression parser has flagged an error.
                if (Script_isError) Script_Error("Script error: Aborting.\n");
                ScriptControlBlock_Delete(block);
                return 0;
            }
            auto* wrapper = NewBlock<ScriptControlExpression>(SCRIPTCONTROL_EXPRESSION);
            wrapper->ptExpression = expression;
            statement = wrapper;
        }
        List_AddTail(&block->tStatements, &statement->tNode);
        // A lone statement returns without reading another token.
        if (!isMulti) break;
        // The token that ended the statement is consumed whatever it is.
        if (!Next(c)) {
            UnexpectedEnd();
            ScriptControlBlock_Delete(block);
            return 0;
        }
    }
    *out = block;
    return 1;
}

// Condition in parentheses, from the token after the keyword: the opening
// parenthesis is required, the token that ends the condition is taken as its
// closing one.
bool ParseCondition(ParseContext* c, Expression** condition) {
    *condition = nullptr;
    // Any token other than '(' after the keyword fails here without a report.
    if (!IsOpenParen(c)) return false;
    Next(c);
    return Expression_Parse(c, condition, 0, 0) != 0;
}

// Reads the token after a branch's condition and parses the branch.
bool ParseBranch(ParseContext* c, ScriptControlBlock** statement, int32_t depth, bool isEndReported) {
    // isEndReported lets the while parser fail silently at the end of the input, where the if
    // parser reports it.
    if (!Next(c)) {
        if (isEndReported) UnexpectedEnd();
        return false;
    }
    return ParseStatement(c, statement, depth + 1) != 0;
}

// After an if's or else-if's statement: true when an "else" follows; any
// other token is pushed back for the next statement.
bool TakeElse(ParseContext* c) {
    // At the end of the input no else follows and nothing is pushed back.
    if (!Next(c)) return false;
    if (Keyword(c) == SCRIPTKEYWORD_ELSE) return true;
    Token_PutToken(&c->tPushBack, &c->tToken);
    return false;
}

}  // namespace

int32_t ScriptControl_GetKeywordId(const Token* token) {
    // Quoted texts are never keywords.
    if (token->nType == TOKEN_NONE || token->nType == TOKEN_TEXT) return SCRIPTKEYWORD_NONE;
    // Ids are the table position plus one: "{" gives 1 and "for" gives 7.
    static constexpr const char* keywords[] = {"{", "}", "if", "else", "do", "while", "for"};
    for (int32_t i = 0; i < 7; ++i)
        if (std::strcmp(token->zText, keywords[i]) == 0) return i + 1;
    return SCRIPTKEYWORD_NONE;
}

// Reported line numbers are the parse context's number plus one.
int32_t ScriptControl_GetLinenumber(const ParseContext* context) { return ParseContext_GetLineNumber(context) + 1; }

int32_t ScriptControl_ParseStatementBlock(ParseContext* context, ScriptControlBlock** block) {
    return ParseStatement(context, block, 0);
}

int32_t ScriptControl_ParseControlBlock(ParseContext* context, ScriptControlBlock** block, int32_t depth) {
    *block = nullptr;
    switch (Keyword(context)) {
    // A braced block here counts as one more level of nesting.
    case SCRIPTKEYWORD_OPEN: return ParseStatement(context, block, depth + 1);
    case SCRIPTKEYWORD_IF: return ScriptControl_ParseIfBlock(context, block, depth);
    case SCRIPTKEYWORD_WHILE: return ScriptControl_ParseWhileBlock(context, block, depth);
    // An else that starts a statement has no if before it, because the if parser consumes its own
    // else.
    case SCRIPTKEYWORD_ELSE:
        Script_Error("'else' without matching 'if' in line %d", ScriptControl_GetLinenumber(context));
        return 0;
    // do, for and any other keyword have no parser and end as syntax errors.
    default:
        Script_Error("Syntax error in line %d", ScriptControl_GetLinenumber(context));
        return 0;
    }
}

int32_t ScriptControl_ParseIfBlock(ParseContext* context, ScriptControlBlock** block, int32_t depth) {
    *block = nullptr;
    // Entered on the if keyword; this moves to the token that must be '('.
    if (!Next(context)) {
        UnexpectedEnd();
        return 0;
    }
    auto* statement = NewBlock<ScriptControlIf>(SCRIPTCONTROL_IF);
    List_Init(&statement->tElseIfs);
    // Frees the partly built statement together with whatever branches it already holds.
    auto fail = [&]() {
        ScriptControlBlock_Delete(statement);
        return 0;
    };
    if (!ParseCondition(context, &statement->ptCondition)) return fail();
    if (!ParseBranch(context, &statement->ptThen, depth, true)) return fail();
    if (!TakeElse(context)) {
        *block = statement;
        return 1;
    }

    // Each pass reads the token after an else. An if there starts an else-if clause, and anything
    // else is parsed as the final else statement.
    for (bool isFirstElse = true;; isFirstElse = false) {
        if (!Next(context)) {
            UnexpectedEnd();
            // After the first else the if statement is kept as it stands.
            if (!isFirstElse) return fail();
            *block = statement;
            return 1;
        }
        if (Keyword(context) != SCRIPTKEYWORD_IF) {
            if (!ParseStatement(context, &statement->ptElse, depth + 1)) return fail();
            break;
        }
        if (!Next(context)) {
            UnexpectedEnd();
            return fail();
        }
        auto* clause = NewBlock<ScriptControlElseIf>(SCRIPTCONTROL_ELSEIF);
        // The clause is linked before its parts are parsed, so a failure frees it along with the
        // statement.
        List_AddTail(&statement->tElseIfs, &clause->tNode);
        if (!ParseCondition(context, &clause->ptCondition)) return fail();
        if (!ParseBranch(context, &clause->ptStatement, depth, true)) return fail();
        if (!TakeElse(context)) break;
    }
    *block = statement;
    return 1;
}

int32_t ScriptControl_ParseWhileBlock(ParseContext* context, ScriptControlBlock** block, int32_t depth) {
    *block = nullptr;
    // Unlike the if parser, a missing token after while fails without a report.
    if (!Next(context)) return 0;
    auto* statement = NewBlock<ScriptControlWhile>(SCRIPTCONTROL_WHILE);
    if (!ParseCondition(context, &statement->ptCondition) ||
        !ParseBranch(context, &statement->ptBody, depth, false)) {
        ScriptControlBlock_Delete(statement);
        return 0;
    }
    *block = statement;
    return 1;
}

// Runs a tree by walking it directly, without the compiled form. Conditions are evaluated as
// integers, and nonzero means true.
void ScriptControlBlock_Execute(ScriptControlBlock* block) {
    if (!block) return;
    switch (block->nType) {
    case SCRIPTCONTROL_BLOCK: {
        auto* list = static_cast<ScriptControlList*>(block);
        for (Node* n = List_First(&list->tStatements); n; n = Node_Next(n)) {
            // Expression_TakeStep is consulted before each statement of a list, and a zero return
            // stops the list there.
            if (!Expression_TakeStep()) return;
            ScriptControlBlock_Execute(ScriptControlBlock_FromNode(n));
        }
        return;
    }
    case SCRIPTCONTROL_IF: {
        auto* statement = static_cast<ScriptControlIf*>(block);
        if (Expression_EvalInt(statement->ptCondition)) {
            ScriptControlBlock_Execute(statement->ptThen);
            return;
        }
        for (Node* n = List_First(&statement->tElseIfs); n; n = Node_Next(n)) {
            auto* clause = static_cast<ScriptControlElseIf*>(ScriptControlBlock_FromNode(n));
            if (Expression_EvalInt(clause->ptCondition)) {
                ScriptControlBlock_Execute(clause->ptStatement);
                return;
            }
        }
        // ptElse may be null, which this function ignores.
        ScriptControlBlock_Execute(statement->ptElse);
        return;
    }
    case SCRIPTCONTROL_WHILE: {
        auto* statement = static_cast<ScriptControlWhile*>(block);
        while (Expression_EvalInt(statement->ptCondition)) ScriptControlBlock_Execute(statement->ptBody);
        return;
    }
    case SCRIPTCONTROL_EXPRESSION:
        // The statement's value is evaluated and discarded.
        Expression_EvalInt(static_cast<ScriptControlExpression*>(block)->ptExpression);
        return;
    default: LDebug_Fatal("Unknown block type.");
    }
}

void ScriptControlBlock_Delete(ScriptControlBlock* block) {
    // Children are freed first and then the block itself. Null blocks are ignored, so a partly
    // built statement with unset parts can be freed.
    if (!block) return;
    switch (block->nType) {
    case SCRIPTCONTROL_BLOCK: DeleteList(&static_cast<ScriptControlList*>(block)->tStatements); break;
    case SCRIPTCONTROL_IF: {
        auto* statement = static_cast<ScriptControlIf*>(block);
        Expression_Delete(statement->ptCondition);
        ScriptControlBlock_Delete(statement->ptThen);
        // Else-if clauses are freed through their own case below.
        DeleteList(&statement->tElseIfs);
        ScriptControlBlock_Delete(statement->ptElse);
        break;
    }
    case SCRIPTCONTROL_ELSEIF: {
        auto* clause = static_cast<ScriptControlElseIf*>(block);
        Expression_Delete(clause->ptCondition);
        ScriptControlBlock_Delete(clause->ptStatement);
        break;
    }
    case SCRIPTCONTROL_WHILE: {
        auto* statement = static_cast<ScriptControlWhile*>(block);
        Expression_Delete(statement->ptCondition);
        ScriptControlBlock_Delete(statement->ptBody);
        break;
    }
    case SCRIPTCONTROL_EXPRESSION:
        Expression_Delete(static_cast<ScriptControlExpression*>(block)->ptExpression);
        break;
    default: LDebug_Fatal("Unknown block type.");
    }
    Mem_DeAlloc(block);
}
