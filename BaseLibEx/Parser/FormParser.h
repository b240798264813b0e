#pragma once

// The parser of a form page (type 10100, below the format-view parser): a page that shows one record of a
// master table (with rows of related tables) in controls, enters a new one, saves and deletes it through
// the server's form pages, and keeps the record's access rules. Its mode letter is 'E' (no record), 'N'
// (a new record being entered) or 'R' (a stored record shown).

#include "BaseLib/ClientProgram/WindowParser.h"

#include <string>
#include <utility>
#include <vector>

class CExtendDataSection;
class CRecord3;

class CFormParser : public CFormatViewParser
{
public:
    static CParser *Create();

    const CParserTypeRecord *GetParserType() override { return FindParserType(parsertype::kFormParser); }
    char GetMode() const { return m_mode; }
    void SetMode(char mode) { m_mode = mode; }

    // Commands and start-up (FormParserCommands.cpp).
    std::int32_t InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                              CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                              CBase *runningFlow) override;
    void Initialize() override;
    void InitParameters() override;
    // A changed filter loads the matching record.
    std::int32_t OnFilterChanged() override;
    // The master table's dictionary (the root page caches it); null without one.
    virtual CDataDict *GetMasterDataDict();
    // The form's SELECT text: by the key of the shown record, or by the form's filter.
    virtual std::int32_t BuildSelectSQL(std::string &sql, int byKey);
    std::int32_t NewForm(CExtendData *callRecord, CExtendData *flowParameters, CExtendData *localVariables,
                         CBase *runningFlow);
    std::int32_t SaveForm(CBase *caller, CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                          CBase *runningFlow);
    std::int32_t DeleteForm();
    // Run when the focus leaves an embedded form: pending input is stored and a changed form saved as
    // the format says (asking first when it says so).
    std::int32_t OnLeaveForm();

    // Load, save and refresh (FormParserSave.cpp).
    // 0 when exactly one record was loaded.
    virtual std::int32_t LoadForm();
    std::int32_t SaveNewForm();
    std::int32_t SaveExistingForm();
    void RefreshForm();
    // Values of the same record changed by another form are taken over, then the event goes on.
    std::int32_t OnRecordUpdated(std::int32_t kind, CParser *source, CBase *other, CExtendData *record) override;

    // Record permissions (FormParserPermissions.cpp).
    // 0 rules edited, 2 set-up page cancelled, -1 failure.
    std::int32_t SetupRecordPermission(int type);
    // Writes the pending id lists (one server transaction per type) and the IP and time letters; 0, or -1
    // with the reason when a write failed (its pending list is kept for the next save).
    std::int32_t UpdateRecordPermissions();
    std::int32_t GetRecordPermission(int type, char &letter, std::vector<std::string> &ids);
    std::int32_t GetRecordIPType(std::string &text);
    std::int32_t GetRecordTimeType(std::string &text);
    std::int32_t BuildKeyCondition(std::string &text);
    std::int32_t GetProperty(const std::string &name, std::string &value) override;
    std::int32_t OnRecordLoaded(CRecord3 *record);
    // The readable text of a permission type's rules.
    std::string GetPermissionText(int type);
    // The name of a type's permission table: the master table's name with "_P_".
    std::string GetPermissionTableName();

protected:
    // The form pages and data source of the page's desktop; tests may watch what is sent.
    virtual std::int32_t SendForm(int page, CExtendDataSection *request, RefPtr<CExtendDataSection> &reply);
    virtual std::int32_t NewRUID(std::string &ruid);
    // The controls that write their content back before the form is saved: the window's.
    virtual std::vector<RefPtr<CHtmlCtrl>> GetFormControls();

private:
    struct TableWrite;
    std::int32_t SaveNewMaster(CDataDict *master, CExtendData *table, std::vector<TableWrite> &written);
    std::int32_t SaveNewRelation(CDataDict *master, CExtendData *table, std::vector<TableWrite> &written);
    std::int32_t SaveNewWholeForm(CDataDict *master, std::vector<TableWrite> &written);
    std::int32_t SaveExistingMaster(CDataDict *master, CExtendData *table, bool &changed,
                                    std::vector<TableWrite> &written);
    std::int32_t SaveExistingRelation(CDataDict *master, CExtendData *table, bool &changed,
                                      std::vector<TableWrite> &written);
    std::int32_t SaveExistingWholeForm(CDataDict *master, std::vector<TableWrite> &written);
    // Relation column and the form field that fed it.
    using RelationFeeds = std::vector<std::pair<std::string, std::string>>;
    // Takes a relation table's reply into the form: compared ignoring case after an insert, exactly after an update.
    void TakeRelationReply(CDataDict *master, const std::string &ruid, const RelationFeeds &feeds,
                           CExtendDataSection *reply, bool exact);
    // Undoes the writes of a save that failed part-way, newest first.
    // Takes back what a failed save wrote, newest first; false when some write could not be taken back.
    bool UndoWrites(std::vector<TableWrite> &written);
    std::int32_t RelationCondition(CDataDict *master, CDataDict *relation, const std::string &ruid,
                                   std::string &condition);
    std::int32_t ReadLetters(const char *column, const char *cacheName, std::string &text);
    std::int32_t WriteLetters(const char *column, const char *cacheName, const char *prefix);
    void TraceForm(const std::string &option, const std::string &explanation, int line);
    RefPtr<CExtendData> NewRecordEvent(CDataDict *master);
    void AddPrimaryKey(CDataDict *master, CExtendData *event, bool newValues);

    char m_mode = 'E';
    // Set when a record event of the form's own record has shown the new values in the controls.
    bool m_controlsShownByEvent = false;
    // Record events of a new form's tables, raised once every table has taken its row.
    std::vector<RefPtr<CExtendData>> m_insertEvents;
};

// Registers every parser class of the forms runtime and the parser component that makes them.
void RegisterFormParserClasses();
