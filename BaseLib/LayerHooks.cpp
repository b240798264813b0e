// What the higher BaseLib libraries lend the lower ones through their hooks (the XML classes, the
// web-document fetcher, the server-page caller) and the program-flow executor, registered as a program that links the whole of BaseLib
// starts. Programs that link only the lower libraries go without them.

#include "BaseLib/Core/ClassRegistry.h"
#include "BaseLib/Core/ProgramFlow.h"
#include "BaseLib/Core/ServerPageCaller.h"
#include "BaseLib/Core/ShowSwitch.h"
#include "BaseLib/HttpClient/ServerPageCall.h"
#include "BaseLib/HttpClient/ShowSwitchRelationItem.h"
#include "BaseLib/HttpClient/WebDocumentFetch.h"
#include "BaseLib/Xml/XmlDocument.h"
#include "BaseLib/Xml/XmlFetch.h"

namespace
{
[[maybe_unused]] const bool g_hooksRegistered = [] {
    SetXmlClassRegistrar(&RegisterXmlClasses);
    SetWebDocumentFetcher(&DownloadWebDocument);
    SetServerPageCallerFactory(&NewServerPageCaller);
    SetProgramFlowExecutorFactory(&CProgramFlow::Create);
    SetShowSwitchRelationItemMaker(&CShowSwitchRelationItem::Create);
    return true;
}();
} // namespace
