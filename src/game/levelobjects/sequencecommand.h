// Level scripts, sequence commands and delayed runs.
#pragma once

void SequenceCommand_Open();
void SequenceCommand_Close();
