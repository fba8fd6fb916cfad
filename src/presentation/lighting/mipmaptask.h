// Mipmap control and sky task.
#pragma once

void MipMapTask_Open();
void MipMapTask_Close();
