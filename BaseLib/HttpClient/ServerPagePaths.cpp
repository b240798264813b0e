/*
 * Translates a numeric page id into a relative page path by searching a constant table from top to
 * bottom. The rows are only roughly sorted (622 stands before 610, and 1011 before 1010), so the
 * search can neither stop early at a larger id nor be replaced by a binary search without sorting
 * the rows first. Order has a meaning only among rows with the same id. The table is never written
 * to, so lookups share no changing state and can run in any order.
 */
#include "BaseLib/HttpClient/ServerPagePaths.h"

namespace
{
// A plain aggregate of a number and a pointer to a string literal, which lets the whole table be a
// compile-time constant. There is nothing to initialise at startup, and the literals live as long
// as the program.
struct ServerPagePathRow
{
    // Call sites name a page by its bare number, such as 2150 in GetServerTimeText, 105 in SendSMS
    // or kShowSwitchPage with 2048. A number changed here must change there as well.
    std::int32_t pageID;
    // Has no leading slash, because callers put one between the host or folder and the path. Most
    // rows begin with "system/", but 997 and 999 hold a bare page name. For 999, CallRUIDPage puts
    // a folder in front, so "GenerateRUID.aspx" becomes "System/DataSource/GenerateRUID.aspx".
    const char *path;
};

// Looked up from the top; the first row of an id wins (the second 3004 row is never reached).
constexpr ServerPagePathRow kServerPagePathTable[] = {
    {1, "system/BaseFrame/login.aspx"},
    {2, "system/login/regedit.aspx"},
    {3, "system/BaseFrame/Logout.aspx"},
    {10, "system/BaseFrame/OnlineUser.aspx"},
    {99, "system/BaseFrame/sendrti.aspx"},
    {105, "system/BaseFrame/SendSMS.aspx"},
    {110, "system/BaseFrame/SendInnerMail.aspx"},
    {120, "system/BaseFrame/SendOuterMail.aspx"},
    {130, "system/BaseFrame/SendFormMail.aspx"},
    {500, "system/DataSource/UploadImage.aspx"},
    {501, "system/DataSource/DownLoadImage.aspx"},
    {503, "system/login/UploadFile.aspx"},
    {504, "system/login/DownloadFile.aspx"},
    {505, "system/DataSource/SaveHtmlContent.aspx"},
    {506, "system/DataSource/SaveAttachContent.aspx"},
    {507, "system/DataSource/DownloadHtmlContent.aspx"},
    {508, "system/login/DownloadAttachContent.aspx"},
    {509, "system/DataSource/PreUploadAttachFile.aspx"},
    {510, "system/DataSource/PreDownloadAttachFile.aspx"},
    {520, "system/login/UploadHtmlContainer.aspx"},
    {521, "system/login/DownloadHtmlContainer.aspx"},
    {600, "system/login/AddUser.aspx"},
    {601, "system/login/DeleteUser.aspx"},
    {622, "system/login/UpdatePost.aspx"},
    {610, "system/login/AddDepartment.aspx"},
    {611, "system/login/DeleteDepartment.aspx"},
    {612, "system/login/UpdateDepartment.aspx"},
    {620, "system/login/AddPost.aspx"},
    {621, "system/login/DeletePost.aspx"},
    {997, "GetAppSetting.aspx"},
    {999, "GenerateRUID.aspx"},
    {1001, "system/File/DownloadVDirFile.aspx"},
    {1002, "system/File/UploadVDirFile.aspx"},
    {1003, "system/File/GetVDirFileSize.aspx"},
    {1004, "system/File/DownloadFileInZIP.aspx"},
    {1005, "system/File/GetVDirTree.aspx"},
    {1006, "system/File/DeleteFiles.aspx"},
    {1007, "system/File/PrepareUploadVDirFile.aspx"},
    {1008, "system/File/GetFileInfo.aspx"},
    {1009, "system/File/GetVDirPathName.aspx"},
    {1011, "system/File/UploadVDirFile2.aspx"},
    {1010, "system/File/PrepareUploadVDirFile2.aspx"},
    {1012, "system/File/SaveDirectoryTree.aspx"},
    {1013, "system/File/DeleteDirectory.aspx"},
    {1014, "system/File/DeleteFile.aspx"},
    {1015, "system/File/GetVDirFileSize2.aspx"},
    {1016, "system/File/GetVDirFileInfo2.aspx"},
    {1017, "system/File/PrepareUploadFile3.aspx"},
    {2003, "system/DataSource/UploadDataToField.aspx"},
    {2004, "system/DataSource/DownloadDataFromField.aspx"},
    {2009, "system/DataSource/ExecuteProcedure.aspx"},
    {2010, "system/DataSource/ExecuteNonQuery.aspx"},
    {2011, "system/DataSource/ExecuteResultset.aspx"},
    {2020, "system/DataSource/SelectRecordSet.aspx"},
    {2021, "system/DataSource/SelectRecordReader.aspx"},
    {2022, "system/DataSource/ExecuteScalar.aspx"},
    {2023, "system/DataSource/ExecTrans.aspx"},
    {2026, "system/DataSource/CreateDBTable.aspx"},
    {2027, "system/DataSource/AlterDBTable.aspx"},
    {2033, "system/DataSource/SetDataSource.aspx"},
    {2034, "system/DataSource/DeleteDataSource.aspx"},
    {2047, "system/DataSource/IsRecordExist.aspx"},
    {2048, "system/DataSource/ShowSwitch.aspx"},
    {2050, "system/DataSource/GetTableStruct.aspx"},
    {2051, "system/DataSource/GetTables.aspx"},
    {2052, "system/DataSource/GetViews.aspx"},
    {2053, "system/DataSource/GetProcedures.aspx"},
    {2054, "system/DataSource/GetProcedureParameters.aspx"},
    {2080, "system/DataSource/CallServerMethod.aspx"},
    {2100, "system/DataSource/GetDataGridCtrlResult.aspx"},
    {2110, "system/DataSource/GetTreeCtrlItems.aspx"},
    {2120, "system/DataSource/LoadControlFormat.aspx"},
    {2121, "system/DataSource/SaveControlFormat.aspx"},
    {2150, "system/DataSource/GetSystemTime.aspx"},
    {3001, "system/Form/AddForm.aspx"},
    {3002, "system/Form/UpdateForm.aspx"},
    {3003, "system/Form/DeleteForm.aspx"},
    {3004, "system/Form/LockForm.aspx"},
    {3004, "system/Form/UnlockForm.aspx"},
    {3006, "system/Form/UpdatingForm.aspx"},
    {4005, "system/Format/SaveFormat.aspx"},
    {4006, "system/Format/PublishFormat.aspx"},
    {4100, "system/Format/AddResource.aspx"},
    {4101, "system/Format/SaveResource.aspx"},
    {4102, "system/Format/PublishResource.aspx"},
    {4103, "system/Format/ModifyResource.aspx"},
    {4104, "system/Format/DeleteResource.aspx"},
    {5001, "system/Workflow/LoadFormat.aspx"},
    {5002, "system/Workflow/SaveFormat.aspx"},
    {5101, "system/Workflow/CreateInstance.aspx"},
    {5102, "system/Workflow/LoadInstance.aspx"},
    {5103, "system/Workflow/SaveInstance.aspx"},
    {6001, "system/Transaction/BeginTransaction.aspx"},
    {6002, "system/Transaction/ResumeTransaction.aspx"},
    {6003, "system/Transaction/SuspendTransaction.aspx"},
    {6004, "system/Transaction/CommitTransaction.aspx"},
    {6005, "system/Transaction/RollbackTransaction.aspx"},
    {6006, "system/Transaction/InsertDBRecord.aspx"},
    {6007, "system/Transaction/DeleteDBRecord.aspx"},
    {6008, "system/Transaction/UpdateDBRecord.aspx"},
};
} // namespace

// Writes to path only when a row is found. After false the string still holds whatever the caller
// had in it, so the result must be checked before path is used. Id 2150 gives
// "system/DataSource/GetSystemTime.aspx", while id 4 has no row and gives false.
bool FindServerPagePath(std::int32_t pageID, std::string &path)
{
    for (const ServerPagePathRow &row : kServerPagePathTable)
    {
        if (row.pageID == pageID)
        {
            // Returning at the first match is what gives the upper of two equal ids its
            // precedence: 3004 yields "system/Form/LockForm.aspx". The assignment copies the
            // literal, so the caller's string is independent of the table.
            path = row.path;
            return true;
        }
    }
    return false;
}
