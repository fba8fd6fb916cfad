// Script statements: the parser turns them into ScriptControlBlock trees that
// hold expression trees, and the direct interpreter runs those trees. The
// compiler walks the same trees.
//
// Every block begins with its list link and kind; the record that follows
// depends on the kind:
//   SCRIPTCONTROL_BLOCK       ScriptControlList: tStatements, statements in
//                             source order (a braced block, or the wrapper of
//                             one statement that ScriptControl_ParseStatementBlock
//                             always returns)
//   SCRIPTCONTROL_IF          ScriptControlIf: ptCondition, ptThen, tElseIfs
//                             (ScriptControlElseIf records in order), ptElse
//                             (null without an else part)
//   SCRIPTCONTROL_ELSEIF      ScriptControlElseIf: ptCondition, ptStatement
//   SCRIPTCONTROL_WHILE       ScriptControlWhile: ptCondition, ptBody
//   SCRIPTCONTROL_EXPRESSION  ScriptControlExpression: ptExpression
// Statements held by if, else-if and while records are themselves blocks of
// kind SCRIPTCONTROL_BLOCK. Each block owns its expressions and statements.
#pragma once
#include <cstdint>

#include "foundation/node.h"
#include "script/expression.h"
#include "script/token.h"

enum ScriptControlKind : int32_t {
    SCRIPTCONTROL_BLOCK = 1,
    SCRIPTCONTROL_IF = 2,
    SCRIPTCONTROL_ELSEIF = 3,
    SCRIPTCONTROL_WHILE = 4,
    SCRIPTCONTROL_EXPRESSION = 7,
};

// Keyword ids of ScriptControl_GetKeywordId.
enum ScriptControlKeyword : int32_t {
    SCRIPTKEYWORD_NONE = 0,
    SCRIPTKEYWORD_OPEN = 1,   // {
    SCRIPTKEYWORD_CLOSE = 2,  // }
    SCRIPTKEYWORD_IF = 3,
    SCRIPTKEYWORD_ELSE = 4,
    SCRIPTKEYWORD_DO = 5,     // reserved, rejected
    SCRIPTKEYWORD_WHILE = 6,
    SCRIPTKEYWORD_FOR = 7,    // reserved, rejected
};

// Deepest nesting of statements (braced blocks, if and while bodies) the
// parser accepts, so that parsing, running and deleting stay within a bounded
// recursion.
constexpr int32_t SCRIPTCONTROL_MAX_DEPTH = 128;

struct ScriptControlBlock {
    Node tNode;
    int32_t nType;  // ScriptControlKind
};

struct ScriptControlList : ScriptControlBlock {
    List tStatements;
};

struct ScriptControlIf : ScriptControlBlock {
    Expression* ptCondition;
    ScriptControlBlock* ptThen;
    List tElseIfs;
    ScriptControlBlock* ptElse;
};

struct ScriptControlElseIf : ScriptControlBlock {
    Expression* ptCondition;
    ScriptControlBlock* ptStatement;
};

struct ScriptControlWhile : ScriptControlBlock {
    Expression* ptCondition;
    ScriptControlBlock* ptBody;
};

struct ScriptControlExpression : ScriptControlBlock {
    Expression* ptExpression;
};

// The block a list node belongs to.
inline ScriptControlBlock* ScriptControlBlock_FromNode(Node* node) {
    return reinterpret_cast<ScriptControlBlock*>(node);
}

// Parses one statement from the current token (a whole braced block when it
// is an opening brace). The statement's last token stays current. 1 with a
// block, 0 on failure.
int32_t ScriptControl_ParseStatementBlock(ParseContext* context, ScriptControlBlock** block);
int32_t ScriptControl_ParseControlBlock(ParseContext* context, ScriptControlBlock** block, int32_t depth);
int32_t ScriptControl_ParseIfBlock(ParseContext* context, ScriptControlBlock** block, int32_t depth);
int32_t ScriptControl_ParseWhileBlock(ParseContext* context, ScriptControlBlock** block, int32_t depth);
int32_t ScriptControl_GetKeywordId(const Token* token);
// Current line, counted from 1.
int32_t ScriptControl_GetLinenumber(const ParseContext* context);

void ScriptControlBlock_Execute(ScriptControlBlock* block);
void ScriptControlBlock_Delete(ScriptControlBlock* block);
