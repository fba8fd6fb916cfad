/*
 * Compresses and expands blocks with an LZSS coder whose match finder is a binary search tree of
 * window positions. LZ77_Encode reads bytes into a circular window and adds each position (except
 * 0) to the tree, ordered by its next LZ77_LOOK_AHEAD bytes. Each step emits a literal or a copy
 * of the longest match LZ77_AddString found while inserting the previous position. Before a window
 * byte is overwritten, LZ77_DeleteString removes the string that starts there, so the tree only
 * holds strings still in the window. LZ77_Decode rebuilds the same window; since position 0 is
 * never a match source, index 0 marks the end of the block.
 */
#include "foundation/lz77.h"

#include <cstring>

#include "foundation/memory.h"

namespace {

// The root sits past every window position; only its nLarger link is used.
constexpr int32_t LZ77_TREE_ROOT = LZ77_WINDOW_SIZE;
// Zero doubles as "no link", which works because position 0 never becomes a node.
constexpr uint16_t LZ77_UNUSED = 0;
constexpr int32_t LZ77_END_OF_STREAM = 0;

// Needs a power-of-two window: 2049 & 2047 is 1.
constexpr int32_t ModWindow(int32_t a) { return a & (LZ77_WINDOW_SIZE - 1); }

// Links are indexes into atTree. A cleared nParent means the position is not in the tree.
struct LZ77Node {
    uint16_t nParent;
    uint16_t nSmaller;
    uint16_t nLarger;
};

// Encoder working set: the window and the match tree (node LZ77_TREE_ROOT is the root).
struct LZ77Encoder {
    uint8_t anWindow[LZ77_WINDOW_SIZE];
    LZ77Node atTree[LZ77_WINDOW_SIZE + 1];
};

// The first string becomes the only node, hung as the root's larger child.
void LZ77_InitTree(LZ77Encoder* e, int32_t r) {
    e->atTree[LZ77_TREE_ROOT].nLarger = static_cast<uint16_t>(r);
    e->atTree[r] = LZ77Node{static_cast<uint16_t>(LZ77_TREE_ROOT), LZ77_UNUSED, LZ77_UNUSED};
}

// Links newNode where oldNode hung from its parent; oldNode leaves the tree.
void LZ77_ContractNode(LZ77Encoder* e, int32_t oldNode, int32_t newNode) {
    LZ77Node* t = e->atTree;
    const int32_t parent = t[oldNode].nParent;
    t[newNode].nParent = static_cast<uint16_t>(parent);
    if (t[parent].nLarger == oldNode) t[parent].nLarger = static_cast<uint16_t>(newNode);
    else t[parent].nSmaller = static_cast<uint16_t>(newNode);
    t[oldNode].nParent = LZ77_UNUSED;
}

// Puts newNode (not in the tree) in oldNode's place.
void LZ77_ReplaceNode(LZ77Encoder* e, int32_t oldNode, int32_t newNode) {
    LZ77Node* t = e->atTree;
    const int32_t parent = t[oldNode].nParent;
    if (t[parent].nSmaller == oldNode) t[parent].nSmaller = static_cast<uint16_t>(newNode);
    else t[parent].nLarger = static_cast<uint16_t>(newNode);
    t[newNode] = t[oldNode];
    t[t[newNode].nSmaller].nParent = static_cast<uint16_t>(newNode);
    t[t[newNode].nLarger].nParent = static_cast<uint16_t>(newNode);
    t[oldNode].nParent = LZ77_UNUSED;
}

// The in-order predecessor: the largest node of the smaller subtree.
int32_t LZ77_FindNextNode(const LZ77Encoder* e, int32_t node) {
    int32_t next = e->atTree[node].nSmaller;
    while (e->atTree[next].nLarger != LZ77_UNUSED) next = e->atTree[next].nLarger;
    return next;
}

void LZ77_DeleteString(LZ77Encoder* e, int32_t p) {
    // Position 0 never enters the tree, and its record collects stray parent
    // links from the unlinking steps: it must never be taken for a node.
    if (p == LZ77_END_OF_STREAM) return;
    const LZ77Node& node = e->atTree[p];
    // Positions that were never added, or were displaced by ReplaceNode, have nothing to unlink.
    if (node.nParent == LZ77_UNUSED) return;
    if (node.nLarger == LZ77_UNUSED) {
        LZ77_ContractNode(e, p, node.nSmaller);
    } else if (node.nSmaller == LZ77_UNUSED) {
        LZ77_ContractNode(e, p, node.nLarger);
    } else {
        const int32_t replacement = LZ77_FindNextNode(e, p);
        LZ77_DeleteString(e, replacement);  // has no larger child: a single contraction
        LZ77_ReplaceNode(e, p, replacement);
    }
}

// Adds the string at newNode to the tree; returns the longest match length
// found on the way and its position.
int32_t LZ77_AddString(LZ77Encoder* e, int32_t newNode, int32_t* matchPosition) {
    if (newNode == LZ77_END_OF_STREAM) return 0;
    LZ77Node* t = e->atTree;
    const uint8_t* w = e->anWindow;
    int32_t testNode = t[LZ77_TREE_ROOT].nLarger;
    int32_t matchLength = 0;
    for (;;) {
        int32_t i = 0;
        int32_t delta = 0;
        for (; i < LZ77_LOOK_AHEAD; ++i) {
            delta = w[ModWindow(newNode + i)] - w[ModWindow(testNode + i)];
            if (delta != 0) break;
        }
        // With >=, a tie takes the node found deeper in the walk.
        if (i >= matchLength) {
            matchLength = i;
            *matchPosition = testNode;
            if (matchLength >= LZ77_LOOK_AHEAD) {
                // On a full match the new position takes the old one's place. The older, equal
                // string leaves with its parent cleared, so its later delete does nothing.
                LZ77_ReplaceNode(e, testNode, newNode);
                return matchLength;
            }
        }
        // delta comes from the first differing byte, so the tree is ordered lexicographically over
        // LOOK_AHEAD bytes.
        uint16_t* child = delta >= 0 ? &t[testNode].nLarger : &t[testNode].nSmaller;
        if (*child == LZ77_UNUSED) {
            *child = static_cast<uint16_t>(newNode);
            t[newNode] = LZ77Node{static_cast<uint16_t>(testNode), LZ77_UNUSED, LZ77_UNUSED};
            return matchLength;
        }
        testNode = *child;
    }
}

}  // namespace

const CompressAlgorithm LZ77_tAlgorithm = {nullptr, nullptr, LZ77_Encode, nullptr, nullptr, LZ77_Decode};

int32_t LZ77_Encode(void*, int32_t size, BitStream* input, BitStream* output) {
    auto* e = static_cast<LZ77Encoder*>(Mem_AllocFn(sizeof(LZ77Encoder), MEM_DEFAULT_ALIGNMENT));
    std::memset(e, 0, sizeof *e);
    int32_t remaining = size;

    // Starting at 1, like the decoder, keeps position 0 free for the end marker.
    int32_t current = 1;
    int32_t lookAhead = 0;
    for (; lookAhead < LZ77_LOOK_AHEAD && remaining > 0; ++lookAhead, --remaining)
        e->anWindow[current + lookAhead] = static_cast<uint8_t>(Compress_InputBits(input, 8));
    LZ77_InitTree(e, current);

    int32_t matchLength = 0;
    int32_t matchPosition = 0;
    while (lookAhead > 0 && !output->isOverrun) {
        // Near the end, the comparison runs into stale window bytes, so a match can claim more
        // than remains. For example, a match of 5 with 2 bytes left is cut to 2 and then sent as a
        // literal.
        if (matchLength > lookAhead) matchLength = lookAhead;
        int32_t replaceCount;
        // A copy costs 19 bits, more than the 18 bits of two literals.
        if (matchLength <= LZ77_BREAK_EVEN) {
            replaceCount = 1;
            Compress_OutputBit(output, 1);
            Compress_OutputBits(output, e->anWindow[current], 8);
        } else {
            Compress_OutputBit(output, 0);
            Compress_OutputBits(output, static_cast<uint32_t>(matchPosition), LZ77_INDEX_BITS);
            // Lengths 3 to 130 are stored as 0 to 127.
            Compress_OutputBits(output, static_cast<uint32_t>(matchLength - (LZ77_BREAK_EVEN + 1)), LZ77_LENGTH_BITS);
            replaceCount = matchLength;
        }
        for (int32_t i = 0; i < replaceCount; ++i) {
            // current + LOOK_AHEAD is the oldest window byte and the next input goes there, so its
            // string must leave the tree before the byte changes.
            const int32_t ahead = ModWindow(current + LZ77_LOOK_AHEAD);
            LZ77_DeleteString(e, ahead);
            if (remaining > 0) {
                e->anWindow[ahead] = static_cast<uint8_t>(Compress_InputBits(input, 8));
                --remaining;
            } else {
                // With no input left, the window keeps its old byte and the look-ahead shrinks
                // until the loop stops.
                --lookAhead;
            }
            current = ModWindow(current + 1);
            // The match found here serves the next item.
            if (lookAhead) matchLength = LZ77_AddString(e, current, &matchPosition);
        }
    }
    // The end marker is a copy flag followed by position 0.
    Compress_OutputBit(output, 0);
    Compress_OutputBits(output, LZ77_END_OF_STREAM, LZ77_INDEX_BITS);
    Mem_DeAllocFn(e);
    return !output->isOverrun;
}

int32_t LZ77_Decode(void*, BitStream* input, BitStream* output) {
    uint8_t window[LZ77_WINDOW_SIZE] = {};
    int32_t current = 1;
    // Every item takes at least 9 bits, so a broken block runs out of input.
    while (!input->isOverrun && !output->isOverrun) {
        // A set flag bit means a literal byte.
        if (Compress_InputBit(input)) {
            const uint32_t c = Compress_InputBits(input, 8);
            Compress_OutputBits(output, c, 8);
            window[current] = static_cast<uint8_t>(c);
            current = ModWindow(current + 1);
            continue;
        }
        const int32_t position = static_cast<int32_t>(Compress_InputBits(input, LZ77_INDEX_BITS));
        if (input->isOverrun) break;
        // 1 only when the end marker arrives and the output did not overrun.
        if (position == LZ77_END_OF_STREAM) return !output->isOverrun;
        const int32_t length = static_cast<int32_t>(Compress_InputBits(input, LZ77_LENGTH_BITS)) + LZ77_BREAK_EVEN + 1;
        if (input->isOverrun) break;
        // Copying one byte at a time lets the source overlap current: with position current - 1
        // and length 5, the last byte is repeated five times.
        for (int32_t i = 0; i < length; ++i) {
            const uint8_t c = window[ModWindow(position + i)];
            Compress_OutputBits(output, c, 8);
            window[current] = c;
            current = ModWindow(current + 1);
        }
    }
    // Input or output ran out before the end marker.
    return 0;
}

// A copy of at least 3 bytes takes 19 bits, fewer than the 27 bits of three literals, so
// all-literal output is the largest. For 100 bytes: 900 + 12 bits round up to 114 bytes, and 1
// more gives 115.
int32_t LZ77_GetMaxEncodedSize(int32_t size) {
    // Index byte, nine bits per literal, the end item, rounded up to bytes.
    const int64_t bytes = 1 + (9 * int64_t{size} + 1 + LZ77_INDEX_BITS + 7) / 8;
    return bytes > INT32_MAX ? INT32_MAX : static_cast<int32_t>(bytes);
}

// Nothing to prepare: the encoder allocates and frees its working set inside each call, and the
// decoder keeps its window on the stack.
void LZ77_InitEncode() {}
void LZ77_DeInitEncode() {}
void LZ77_InitDecode() {}
void LZ77_DeInitDecode() {}

void LZ77_Open() { Compress_RegisterAlgorithm(0, &LZ77_tAlgorithm); }
void LZ77_Close() {}
