// Bird flocks and mosquito swarms.
#pragma once

void MosquitoSwarm_Open();
void MosquitoSwarm_Close();
