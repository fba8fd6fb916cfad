// Tag items.
#pragma once

void TagItem_Open();
void TagItem_Close();
