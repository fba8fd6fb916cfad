// Per-source reply limiter. Answers that cost more than the request that drew
// them (status replies of several kilobytes for an 8-byte query, server info,
// connection handling with its log lines) are rationed per IPv4 address, so a
// forged sender address cannot turn the server into an amplifier.
// A token bucket per address: 4 tokens a second, at most 8 saved; 256
// addresses are tracked, the least recently seen making room for a new one.
#pragma once
#include <cstdint>

constexpr int32_t SOURCELIMIT_RATE_PER_SECOND = 4;
constexpr int32_t SOURCELIMIT_BURST = 8;
constexpr int32_t SOURCELIMIT_ADDRESSES = 256;

// IPv4 address in network byte order, time in milliseconds (Timer_Read).
// Non-zero when an answer may go to that address now; it then uses a token.
int32_t SourceLimit_Allow(uint32_t address, int32_t now);
// Forgets every address.
void SourceLimit_Clear();
// Answers refused since the last clear.
int32_t SourceLimit_GetRefused();
