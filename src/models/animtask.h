// Animation tasks.
#pragma once

// Registers the type "AnimTask" with its events and parameter type; the chain
// calls it before the editor object types that derive from it, and opens the
// rest of the module later with AnimQTask_Open.
void AnimQTask_OpenTypes();
void AnimQTask_Open();
void AnimQTask_Close();
