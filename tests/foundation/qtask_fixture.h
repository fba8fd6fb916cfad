// Task-system fixture: the symbol table and the task system open around each
// test, a small named task type, and a trace that handlers write to.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/callqueue.h"
#include "foundation/qtask.h"
#include "heap_fixture.h"
#include "script/script.h"

struct NamedTask {
    QTask tTask;
    char zName[16];
    int32_t nValue;
};

inline std::vector<std::string>& Trace() {
    static std::vector<std::string> trace;
    return trace;
}

inline const char* NameOf(QTask* task) { return task ? reinterpret_cast<NamedTask*>(task)->zName : "(type)"; }

// Create handler: the context is the task's name.
inline void* NamedCreate(QTask* task, void* context) {
    if (context) std::snprintf(reinterpret_cast<NamedTask*>(task)->zName, 16, "%s", static_cast<const char*>(context));
    return nullptr;
}

class QTaskTest : public HeapTest {
protected:
    void SetUp() override {
        HeapTest::SetUp();
        Script_Open();
        QTask_Open();
        CallQueue_Open();
        Trace().clear();
        eNamed = QTask_NewQTaskType("Named", sizeof(NamedTask), QTask_GetBaseQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(eNamed, QTASK_EVENT_CREATE, NamedCreate);
    }
    void TearDown() override {
        QTask_DeleteQTaskType(eNamed);
        QTask_Close();
        Script_Close();
        HeapTest::TearDown();
    }
    QTask* New(QTask* parent, const char* name, QTaskType type = 512) {
        return QTask_NewFn(parent, type == 512 ? eNamed : type, const_cast<char*>(name));
    }
    QTaskType eNamed = QTASK_TYPE_UNDEFINED;
};
