// Mipmap control and sky task.
#pragma once

void SkyQTask_Open();
void SkyQTask_Close();
