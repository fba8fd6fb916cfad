// A menu of test items under a container: each item may carry a hit box and
// logs every activation its callback hears, with its flags at that moment.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "ui/computer/menuitem.h"
#include "ui/computer/menuitemqtask.h"

namespace itemtest {

struct BoxItem {
    MenuItem tMenuItem;
    MenuItemHitbox tHitbox;
    int32_t hasBox;
};

// One callback run: which item heard which activation, and its flags then.
struct Heard {
    int32_t nItem;
    MenuItemActivation r;
    uint8_t isActivating;
    uint8_t isActive;
};

inline std::vector<Heard>& Log() {
    static std::vector<Heard> log;
    return log;
}

inline void LogActivation(MenuItem* item, const MenuItemActivation* r) {
    Log().push_back(Heard{item->nID, *r, item->isActivating, item->isActive});
}

inline void* RegisterBox(QTask* task, void* context) {
    auto* item = reinterpret_cast<BoxItem*>(task);
    if (item->hasBox) MenuItemQTask_RegisterHitbox(context, &item->tHitbox);
    return nullptr;
}

struct Box {
    float x, y, w, h;
};

class ItemFixture : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        Log().clear();
        type_ = QTask_NewQTaskType("BoxItem", sizeof(BoxItem), MenuItem_GetQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(type_, MenuItemQTask_GetRegisterHitboxQTaskEvent(), RegisterBox);
        container_ = MenuItemQTask_New(nullptr);
        ASSERT_NE(container_, nullptr);
    }
    void TearDown() override {
        QTask_Delete(container_);
        QTask_DeleteQTaskType(type_);
        Log().clear();
        ChainFixture::TearDown();
    }

    // An item under parent (the container by default) with links up, down,
    // left, right.
    MenuItem* Item(int32_t id, std::vector<int32_t> links = {0, 0, 0, 0}, int32_t isDisabled = 0,
                   const Box* box = nullptr, QTask* parent = nullptr) {
        auto* item = reinterpret_cast<BoxItem*>(QTask_NewFn(parent ? parent : container_, type_, nullptr));
        links.resize(4, 0);
        MenuItem_Init(&item->tMenuItem, id, links[0], links[1], links[2], links[3], isDisabled, LogActivation);
        if (box) {
            item->hasBox = 1;
            item->tHitbox.vX = box->x;
            item->tHitbox.vY = box->y;
            item->tHitbox.vWidth = box->w;
            item->tHitbox.vHeight = box->h;
            item->tHitbox.ptMenuItem = &item->tMenuItem;
        }
        return &item->tMenuItem;
    }
    MenuItem* BoxedItem(int32_t id, Box box) { return Item(id, {}, 0, &box); }

    void Feed(int32_t x, int32_t y, int32_t buttons, QTask* container = nullptr) {
        const MenuItemInput input{x, y, buttons};
        MenuItemQTask_SetMenuItemInput(container ? container : container_, &input);
    }
    void Run(QTask* container = nullptr) {
        QTask_TriggerQTaskEventNoContext(container ? container : container_, QTASK_EVENT_RUN);
    }

    // "item:activated id" for each logged callback run, in order.
    static std::vector<std::string> Heards() {
        std::vector<std::string> out;
        for (const Heard& h : Log()) out.push_back(std::to_string(h.nItem) + ":" + std::to_string(h.r.nID));
        return out;
    }

    QTaskType type_ = QTASK_TYPE_UNDEFINED;
    QTask* container_ = nullptr;
};

}  // namespace itemtest
