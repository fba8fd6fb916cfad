// The entries of the session's door (level/netgame.h), one a line:
// NETGAME_ENTRY(answer type, name, (parameters), (arguments), idle answer).
// Each is the field pfName of NetGameTable and the wrapper NetGame_Name; the
// idle answer (empty for none or zero) is what the wrapper gives without a
// session. Included only by level/netgame.h and level/netgame.cpp.

// ---- Game messages ----
NETGAME_ENTRY(void, RegisterGameMessage, (int32_t code, QTaskEvent event, int32_t flags), (code, event, flags), )
NETGAME_ENTRY(void, RemoveGameMessage, (int32_t code), (code), )
NETGAME_ENTRY(QTaskEvent, GetGameMessageQTaskEvent, (int32_t code), (code), QTASK_EVENT_NULL)
// destination 0 is the server; unreliable 0 sends guaranteed; -1 refused.
// Idle, nothing goes anywhere, but a message no session could carry is still
// refused.
NETGAME_ENTRY(int32_t, SendGameMessage,
              (int32_t destination, int32_t sender, int32_t unreliable, const void* message, int32_t size),
              (destination, sender, unreliable, message, size),
              !message || size < 8 || size > NETGAME_MAX_MESSAGE ? -1 : 0)
// This machine's network id: 0 on the server, above 0 on a client, -1 alone.
NETGAME_ENTRY(int32_t, GetLocalNetworkID, (), (), -1)
// The session clock, milliseconds (the millisecond timer when idle).
NETGAME_ENTRY(int32_t, GetTimer, (), (), Timer_Read())
NETGAME_ENTRY(int32_t, GetMode, (), (), )
NETGAME_ENTRY(void, SetMode, (int32_t mode), (mode), )
NETGAME_ENTRY(void, LogMessage, (const char* text), (text), )

// ---- Members by network id (-1: none) ----
NETGAME_ENTRY(int32_t, FindClientFromHuman, (QTask* human), (human), -1)
// The members in join order: how many, and the id of the one at the index
// (-1 outside).
NETGAME_ENTRY(int32_t, GetClientCount, (), (), )
NETGAME_ENTRY(int32_t, GetClientAt, (int32_t index), (index), -1)
NETGAME_ENTRY(int32_t, IsClient, (int32_t networkID), (networkID), )
NETGAME_ENTRY(int32_t, IsClientLocal, (int32_t networkID), (networkID), )
NETGAME_ENTRY(int32_t, GetClientTeam, (int32_t networkID), (networkID), -1)
NETGAME_ENTRY(QTask*, GetClientHuman, (int32_t networkID), (networkID), nullptr)
// "" for none.
NETGAME_ENTRY(const char*, GetClientName, (int32_t networkID), (networkID), "")
// Typing a message to all or to the team.
NETGAME_ENTRY(int32_t, IsClientTalking, (int32_t networkID), (networkID), )
// Ticks of protection left after the member's spawn; 0 for none.
NETGAME_ENTRY(int32_t, GetClientSpawnProtectionTicks, (int32_t networkID), (networkID), )
// The member id the member watches; -1 for none.
NETGAME_ENTRY(int32_t, GetClientSpectateTarget, (int32_t networkID), (networkID), -1)
NETGAME_ENTRY(int32_t, GetClientLowDelay, (int32_t networkID), (networkID), )
NETGAME_ENTRY(int32_t, GetClientHighDelay, (int32_t networkID), (networkID), )
NETGAME_ENTRY(int32_t, GetClientDeltaSpeedForceUpdate, (int32_t networkID), (networkID), )
NETGAME_ENTRY(int32_t, GetGlobalPriority, (double nearDistance, double farDistance), (nearDistance, farDistance), )

// ---- Server settings ----
NETGAME_ENTRY(int32_t, GetSmoothPercent, (), (), )
NETGAME_ENTRY(int32_t, IsTeamDamage, (), (), )
NETGAME_ENTRY(int32_t, GetBombTime, (), (), )
NETGAME_ENTRY(int32_t, GetUpdateNearDistance, (), (), )
NETGAME_ENTRY(int32_t, GetUpdateFarDistance, (), (), )
NETGAME_ENTRY(int32_t, GetBombRepositionTime, (), (), )
// Ticks the local player has been dead in the session; 0 without one.
NETGAME_ENTRY(int32_t, GetDeadTicks, (), (), )
NETGAME_ENTRY(void, ClearDeadTicks, (), (), )

// ---- The match ----
NETGAME_ENTRY(int32_t, GetAttackingTeam, (), (), 0)
NETGAME_ENTRY(int32_t, GetDefendingTeam, (), (), 1)
NETGAME_ENTRY(QTask*, GetObjective, (int32_t order), (order), nullptr)
NETGAME_ENTRY(int32_t, GetCurrentObjective, (), (), )
NETGAME_ENTRY(int32_t, IsWarmUp, (), (), )
NETGAME_ENTRY(QTask*, GetComputerHilightTask, (), (), nullptr)
NETGAME_ENTRY(QTaskType, GetSpawnAreaQTaskType, (), (), QTASK_TYPE_UNDEFINED)
NETGAME_ENTRY(int32_t, GetSpawnAreaTeam, (QTask* area), (area), )
NETGAME_ENTRY(int32_t, IsInsideActiveSpawnArea, (int32_t team, const Real64x3* position), (team, position), )
NETGAME_ENTRY(QTaskType, GetSpawnPointQTaskType, (), (), QTASK_TYPE_UNDEFINED)
NETGAME_ENTRY(QTask*, GetSpawnPointFromID, (int32_t id), (id), nullptr)
NETGAME_ENTRY(void, GetSpawnPointPosition, (Real64x3* position, float* gamma, QTask* point),
              (position, gamma, point), )

// ---- Session actions ----
NETGAME_ENTRY(void, KeyPressed, (uint32_t low, uint32_t high), (low, high), )
NETGAME_ENTRY(void, RequestDropWeapon, (), (), )
NETGAME_ENTRY(void, DropWeapon, (int32_t networkID, int32_t weaponID), (networkID, weaponID), )
NETGAME_ENTRY(void, SendAreaActivate, (QTask* area, int32_t first, int32_t second), (area, first, second), )
NETGAME_ENTRY(void, WriteBombFuse, (uint8_t* bomb), (bomb), )
NETGAME_ENTRY(void, RadioAutoTransmit, (int32_t team, int32_t event, int32_t speaker, int32_t credited),
              (team, event, speaker, credited), )
NETGAME_ENTRY(void, SetEvalResponse, (const char* text), (text), )

// ---- Network game items ----
// 0 when refused or idle.
NETGAME_ENTRY(uint16_t, RegisterGameItem, (QTask* task, uint16_t dataSize, uint16_t fixedID),
              (task, dataSize, fixedID), )
NETGAME_ENTRY(void, RemoveGameItem, (uint16_t id), (id), )
NETGAME_ENTRY(QTask*, GetGameItemQTask, (uint16_t id), (id), nullptr)
NETGAME_ENTRY(QTaskEvent, GetGameItemDataQTaskEvent, (), (), QTASK_EVENT_NULL)
NETGAME_ENTRY(QTaskEvent, GetGameItemUpdateQTaskEvent, (), (), QTASK_EVENT_NULL)
