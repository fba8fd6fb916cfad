/*
 * Tests a queue of deferred event calls on tasks, drawn from one shared pool of CALLQUEUE_ITEMS
 * items. Queue appends and Push prepends an item naming a task, an event and an optional context.
 * CallHandlers later raises each item in order, including items added during the pass, and returns
 * them to the pool; the recursive form also reaches each task's children. Empty returns items
 * without calling them. The fixture links two events to the named task type so each call appends
 * to Trace, and TearDown checks that every item went back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/callqueue.h"
#include "qtask_fixture.h"

namespace {

using Strings = std::vector<std::string>;

class CallQueueTest : public QTaskTest {
protected:
    void SetUp() override {
        QTaskTest::SetUp();
        CallQueue_Init(&tQueue);
        eCall = QTask_NewQTaskEventFn(QTASK_TYPE_UNDEFINED, "Call");
        eCallNoContext = QTask_NewQTaskEventNoContextFn(QTASK_TYPE_UNDEFINED, "CallNoContext");
        // The context is the string given at queue time, traced after the task name; pfAction lets
        // a test act from inside a call.
        QTask_LinkQTaskEventHandlerFn(eNamed, eCall, [](QTask* t, void* context) -> void* {
            Trace().push_back(std::string(NameOf(t)) + "/" + static_cast<const char*>(context));
            if (pfAction) pfAction(t);
            return nullptr;
        });
        QTask_LinkQTaskEventHandlerNoContextFn(eNamed, eCallNoContext, [](QTask* t) -> void* {
            Trace().push_back(NameOf(t));
            return nullptr;
        });
        pfAction = nullptr;
    }
    void TearDown() override {
        EXPECT_EQ(CallQueue_GetFreeItems(), CALLQUEUE_ITEMS) << "items not returned";
        QTaskTest::TearDown();
    }
    char* Ctx(const char* s) { return const_cast<char*>(s); }
    // The handlers are captureless lambdas used as function pointers, so everything they reach
    // lives in static members.
    static inline CallQueue tQueue;
    static inline QTaskEvent eCall, eCallNoContext;
    static inline void (*pfAction)(QTask*) = nullptr;
};

TEST_F(CallQueueTest, CallsInOrderOnceAndEmpties) {
    QTask* a = New(nullptr, "a");
    QTask* b = New(nullptr, "b");
    // A pass over an empty queue calls nothing.
    CallQueue_CallHandlers(&tQueue);  // empty: nothing
    EXPECT_TRUE(Trace().empty());
    CallQueue_QueueEvent(&tQueue, a, eCall, Ctx("1"));
    CallQueue_QueueEventNoContext(&tQueue, b, eCallNoContext);
    CallQueue_QueueEvent(&tQueue, b, eCall, Ctx("2"));
    EXPECT_EQ(CallQueue_GetFreeItems(), CALLQUEUE_ITEMS - 3);
    CallQueue_CallHandlers(&tQueue);
    // The second pass finds nothing, so each item ran exactly once.
    CallQueue_CallHandlers(&tQueue);
    EXPECT_EQ(Trace(), (Strings{"a/1", "b", "b/2"}));
    EXPECT_EQ(tQueue.ptFirst, nullptr);
    QTask_Delete(a);
    QTask_Delete(b);
}

TEST_F(CallQueueTest, PushGoesToTheHead) {
    QTask* a = New(nullptr, "a");
    CallQueueItem* first = CallQueue_PushEvent(&tQueue, a, eCall, Ctx("pushed"));
    EXPECT_EQ(tQueue.ptFirst, first);
    CallQueue_QueueEvent(&tQueue, a, eCall, Ctx("queued"));  // behind the pushed item
    // Pushed items run before everything queued, so the newest push comes first.
    CallQueue_PushEventNoContext(&tQueue, a, eCallNoContext);
    CallQueue_CallHandlers(&tQueue);
    EXPECT_EQ(Trace(), (Strings{"a", "a/pushed", "a/queued"}));
    QTask_Delete(a);
}

TEST_F(CallQueueTest, ItemsQueuedDuringThePassAreCalledInIt) {
    QTask* a = New(nullptr, "a");
    QTask* b = New(nullptr, "b");
    // Queues again only while Trace holds at most two entries, that is after a/1 and after b/2,
    // which gives exactly two extra calls for the same pass to pick up.
    pfAction = [](QTask* t) {
        if (Trace().size() <= 2) CallQueue_QueueEvent(&tQueue, t, eCall, const_cast<char*>("again"));
    };
    CallQueue_QueueEvent(&tQueue, a, eCall, Ctx("1"));
    CallQueue_QueueEvent(&tQueue, b, eCall, Ctx("2"));
    CallQueue_CallHandlers(&tQueue);
    EXPECT_EQ(Trace(), (Strings{"a/1", "b/2", "a/again", "b/again"}));
    EXPECT_EQ(tQueue.ptFirst, nullptr);
    // The queue still works after a pass that grew it from its last item.
    CallQueue_QueueEvent(&tQueue, a, eCall, Ctx("next"));
    // With four entries already present, the size check in pfAction stays false.
    Trace().assign(4, "");  // keep the handler from queueing more
    CallQueue_CallHandlers(&tQueue);
    EXPECT_EQ(Trace().back(), "a/next");
    QTask_Delete(a);
    QTask_Delete(b);
}

TEST_F(CallQueueTest, RecursiveCallsReachTheSubtree) {
    QTask* a = New(nullptr, "a");
    New(a, "a1");
    New(a, "a2");
    CallQueue_QueueEvent(&tQueue, a, eCall, Ctx("r"));
    CallQueue_QueueEventNoContext(&tQueue, a, eCallNoContext);
    CallQueue_CallHandlersRecursively(&tQueue);
    // Each item reaches its task and then that task's children in order, before the next item
    // runs.
    EXPECT_EQ(Trace(), (Strings{"a/r", "a1/r", "a2/r", "a", "a1", "a2"}));
    QTask_Delete(a);
}

TEST_F(CallQueueTest, EmptyReturnsItemsWithoutCalling) {
    QTask* a = New(nullptr, "a");
    CallQueue_QueueEvent(&tQueue, a, eCall, Ctx("x"));
    CallQueue_PushEvent(&tQueue, a, eCall, Ctx("y"));
    // Both the queued and the pushed item go back to the pool uncalled.
    CallQueue_Empty(&tQueue);
    CallQueue_CallHandlers(&tQueue);
    EXPECT_TRUE(Trace().empty());
    QTask_Delete(a);
}

TEST(CallQueueDeathTest, ItemPoolExhaustion) {
    // In a child process, every item is used; the next request exits with code 1 after the marker
    // line and names the 8000-item pool.
    EXPECT_EXIT(
        {
            CallQueue_Open();
            CallQueue q;
            CallQueue_Init(&q);
            for (uint32_t i = 0; i < CALLQUEUE_ITEMS; ++i) CallQueue_QueueEventNoContext(&q, nullptr, 1);
            fprintf(stderr, "8000 queued\n");
            CallQueue_QueueEventNoContext(&q, nullptr, 1);
        },
        testing::ExitedWithCode(1), "8000 queued(.|\n)*CallQueue item pool exhausted: all 8000");
}

}  // namespace
