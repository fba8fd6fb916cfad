#include "humans/humananim.h"

#include "humans/human.h"

// STAND-IN: the human's animation set-up replaces this, which only clears the
// part and notes the layer.
void HumanAnim_Init(QTask* human, int32_t isUpperLayer) {
    HumanAnim* a = &Human_Get(human)->tAnim;
    *a = HumanAnim{};
    a->isUpperLayer = isUpperLayer;
    a->nLowerLayerState = a->nUpperLayerState = -1;
}
// STAND-IN: the human's animation tear-down replaces this clearing of the part.
void HumanAnim_DeInit(QTask* human) { Human_Get(human)->tAnim = HumanAnim{}; }
