// Impact grenades.
#pragma once

void ImpactGrenade_Open();
void ImpactGrenade_Close();
