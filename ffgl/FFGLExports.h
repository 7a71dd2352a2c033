// The two functions a plug-in module exports to the host, and nothing else.
#pragma once

#include "FFGLAbi.h"

FF_EXPORT FFMixed FF_CALL plugMain(uint32_t code, FFMixed input, void* instance);
FF_EXPORT void FF_CALL SetLogCallback(FFLogCallback callback);
