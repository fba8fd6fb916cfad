// A parse context over a script text, with its stream and token buffer, for
// the script language's tests.
#pragma once
#include <string>

#include "script/token.h"

namespace vaq2test {

class ScriptSource {
public:
    explicit ScriptSource(std::string text) : text_(std::move(text)) {
        InputStream_AllocLine(&stream, text_.data(), uint32_t(text_.size()));
        ParseContext_Init(&context, &stream, buffer_, sizeof(buffer_));
    }
    ~ScriptSource() { InputStream_DeAlloc(&stream); }
    ScriptSource(const ScriptSource&) = delete;
    ScriptSource& operator=(const ScriptSource&) = delete;

    // Reads the next token into the context's current token.
    bool Next() { return Token_GetToken(&context, &context.tToken) != 0; }

    InputStream stream;
    ParseContext context;

private:
    std::string text_;
    char buffer_[TOKEN_TEXT_SIZE];
};

}  // namespace vaq2test
