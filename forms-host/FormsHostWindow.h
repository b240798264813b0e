#pragma once

// The forms host's main window: the form page of the forms server in a browser host window, whose
// control format makes the form parser and its controls, under a tool bar that saves every edited row of
// the grid (or, on the record form, the shown record) through the server and refreshes the page's data.
// The status line says what the server answered; what went wrong also shows in a red bar laid over the top
// of the page (the page does not move under the mouse as it comes and goes). Unsaved edits are never
// dropped silently: refreshing, paging and closing the window ask first.

#include "forms-host/FormsHostOptions.h"

#include <QMainWindow>
#include <QTimer>

#include <memory>

class CHtmlDataGridCtrl;
class CHtmlWnd;
class CWindowParser;
class QAction;
class QLabel;
class RecordForm;

class FormsHostWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit FormsHostWindow(const FormsHostOptions &options, QWidget *parent = nullptr);
    ~FormsHostWindow() override;

    // Starts loading the form page.
    void Open();
    // Loads the shown page of records (or the record) again; with unsaved edits only when the user agrees.
    void Refresh();

    CHtmlWnd *HtmlWindow() const { return m_html; }
    CWindowParser *Parser() const;
    // The form's data grid, once the parser made it.
    CHtmlDataGridCtrl *Grid() const;
    // The grid shows a page of records: its waiting row is gone and no data thread runs.
    bool GridPageShown() const;
    bool ErrorShown() const;

    // Takes the edit controls' values into the rows and saves every edited row through the server; the
    // message says how many were saved, and which row was not and why.
    bool SaveEditedRows(QString &message);
    // The record form's values saved through the server.
    bool SaveRecord(QString &error);

    // What the user answers when unsaved edits would be lost.
    enum class UnsavedChoice
    {
        Save,
        Discard,
        Cancel,
    };

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void signal_gridPageShown();
    void signal_gridLoadFailed(const QString &message);
    void signal_recordShown(bool shown, const QString &message);
    void signal_rowSaved(bool saved, const QString &message);

private slots:
    void on_save_slot();
    void on_reload_slot();
    void on_watch_slot();

private:
    bool HasUnsavedEdits();
    // Asks what to do with unsaved edits before the action (a verb: "翻页", "关闭"); true when the action may
    // go on: the edits were saved, or the user let them go.
    bool SettleUnsavedEdits(const QString &action);
    UnsavedChoice AskAboutUnsavedEdits(const QString &action);
    // Saves as the tool bar's button does; true when everything was saved.
    bool SaveShown();
    // The page's own title, or its address while it has none.
    QString PageTitle() const;
    void PlaceErrorBar();
    void OnGridLoaded(const QString &error);
    void ShowRecord();
    // Says in the window that the page or its form did not come, and how to try again.
    void ShowOpeningFailed();
    void ShowError(const QString &message);
    void ClearError();

    FormsHostOptions m_options;
    CHtmlWnd *m_html = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_error = nullptr;
    QAction *m_saveAction = nullptr;
    std::unique_ptr<RecordForm> m_record;
    QTimer m_watch;
    bool m_pageLoaded = false;
    bool m_pageFailed = false;
    bool m_recordShown = false;
    CHtmlDataGridCtrl *m_listenedGrid = nullptr;
};
