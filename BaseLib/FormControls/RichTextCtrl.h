#pragma once

// The rich-text control (type 150): an editable HTML area with a toolbar page, stored on the server as
// one hypertext record whose RUID is the binding value. Showing downloads the record into the area;
// saving uploads the pictures inserted since the area was loaded, then the HTML, and takes the RUID
// the server returns. Editing commands arrive by method name, method number, the toolbar's named
// events and control-data numbers.

#include "BaseLib/HtmlCtrl/HtmlCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlCtrlTypes.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

class CHtmlDocument;

class CHtmlRichTextCtrl : public CHtmlCtrl
{
public:
    static constexpr std::int32_t kCtrlType = 150;
    static constexpr std::int32_t kImageDownloadPage = 501;
    static constexpr std::int32_t kSaveContentPage = 505;
    static constexpr std::int32_t kImgSection = 71004;
    static void RegisterCtrlType();

    // Asks the user for an address (a picture file or a link) when a command comes without one, in the
    // system code page; empty: cancelled. Tests replace it.
    using AddressPrompt = std::function<std::string(const std::string &command)>;
    static void SetAddressPrompt(AddressPrompt prompt);

    std::int32_t InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                              CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                              CBase *runningFlow) override;
    // A toolbar event ("OnBold" ...): the method without its "On"; 0 for any other name.
    std::int32_t OnNamedEvent(const std::string &eventName, CExtendData *parameters) override;
    std::int32_t SetStatusFlag(char status) override;
    std::int32_t CallMethodByID(CBase *caller, std::int32_t methodID, CExtendData *parameters,
                                CExtendData *callParameters, CExtendData *localVariables) override;
    std::int32_t OnCreate() override;
    std::int32_t UpdateDisplay() override;
    std::int32_t GetCtrlType() override;
    std::int32_t SetControlData(std::int32_t kind, const std::string &text) override;
    std::int32_t SetBindingText(const std::string &text) override { return CHtmlCtrl::SetBindingText(text); }

    std::int32_t SaveContent();
    std::int32_t UploadLocalImages();
    int GetContentPart(CHtmlElement &element);
    int GetToolbarPart(CHtmlElement &element);
    void OnContentKeyDown(CHtmlEventObj *event, CBase *extra);

    // Local picture files the user inserted since the content was last loaded (their paths in upper case).
    // They show at once from data addresses and go to the server when the content is saved.
    const std::set<std::string> &GetInsertedPictures() const { return m_insertedPictures; }
    // Whether the text in the box differs from what was last shown from or saved to the server.
    bool IsContentChanged();

private:
    // Notes the box's text as the one the server holds.
    void NoteStoredContent(CHtmlElement &content);
    // The editing command on the area's document with the focus on the target part.
    std::int32_t RunCommand(CHtmlElement &target, const std::string &command, int showInterface,
                            const std::string *value);
    std::int32_t RunBrowserCommand(CHtmlElement &target, int command);
    std::int32_t RunAddressCommand(CHtmlElement &target, const std::string &command, const std::string &address);
    std::int32_t RunColorCommand(CHtmlElement &target, const std::string &command, std::string color,
                                 bool askWhenEmpty);
    std::int32_t RunFontSize(CHtmlElement &target, const std::string &size);
    int GetCommandArea(CHtmlElement &element);
    int GetPart(const char *kind, CHtmlElement &element);
    // Uploads the inserted local pictures among the elements of the tag and rewrites their addresses.
    std::int32_t UploadPictures(CHtmlElement &content, const char *tag, bool property);
    void CollectPictureIDs(CHtmlElement &content, const char *tag, bool property, const std::string &base,
                           std::vector<std::string> &ids);

    static const CHtmlCtrlTypeRecord *s_typeRecord;
    std::set<std::string> m_insertedPictures;
    // The data addresses the inserted pictures are shown with, and their files.
    std::map<std::string, std::string> m_shownPictures;
    std::string m_storedContent;
};
