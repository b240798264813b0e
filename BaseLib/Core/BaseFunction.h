#pragma once

// The base utility module: free functions shared by the whole framework, the e-book library and the
// client loader. Each topic has its own header; including this one brings them all.

#include "BaseLib/BaseClass/BaseFunctionConvert.h"
#include "BaseLib/BaseClass/BaseFunctionDisk.h"
#include "BaseLib/BaseClass/BaseFunctionFile.h"
#include "BaseLib/BaseClass/BaseFunctionPath.h"
#include "BaseLib/BaseClass/BaseFunctionProcess.h"
#include "BaseLib/BaseClass/BaseFunctionState.h"
#include "BaseLib/BaseClass/BaseFunctionText.h"
#include "BaseLib/BaseClass/BaseFunctionTime.h"
#include "BaseLib/Core/BaseFunctionFolder.h"
#include "BaseLib/Core/BaseFunctionNumber.h"
#include "BaseLib/Core/BaseFunctionRegistry.h"
