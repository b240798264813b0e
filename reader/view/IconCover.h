/*
 * Holds a book's data and the widgets that show it, for three different looks of one class. The
 * plain setters only store their value; they take effect when an init method reads the fields, so
 * they come first. Once a view is built, changes go through setState, setDownloading,
 * setDownloadProgress, refreshReadProgress and updateFinishedBadge, which also update the widgets.
 * Signals carry the tile or its path and id, so one receiver can serve many tiles.
 */
#pragma once

// One book as the user sees it: a cover tile (shelf in cover view), a wide row (shelf in list view) or
// a row of the reading-history page. The tile only shows state and reports what the user wants through
// its signals; it reads no files and talks to no service.

#include <QColor>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class CMyCover;
class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;

class IconCover : public QWidget
{
    Q_OBJECT
public:
    explicit IconCover(QWidget *parent = nullptr);
    ~IconCover() override;

    void setCoverPath(const QString &cover) { m_cover = cover; }
    QString coverPath() const { return m_cover; }
    void setBookName(const QString &name) { m_bookName = name; }
    QString bookName() const { return m_bookName; }
    void setAuthor(const QString &author) { m_author = author; }
    QString author() const { return m_author; }
    void setPublisher(const QString &publisher) { m_publisher = publisher; }
    void setPublishDate(const QString &date) { m_publishDate = date; }
    void setFileSize(const QString &size) { m_fileSize = size; }
    void setFilePath(const QString &path) { m_filePath = path; }
    QString filePath() const { return m_filePath; }
    void setBookId(const QString &id) { m_bookId = id; }
    QString bookId() const { return m_bookId; }
    void setRecordId(const QString &id) { m_recordId = id; }
    QString recordId() const { return m_recordId; }
    void setLastReadTime(const QString &time) { m_lastReadTime = time; }
    void setPosition(const QString &position) { m_position = position; }
    QString position() const { return m_position; }
    // Stores the value only; a tile already built shows it after refreshReadProgress.
    void setReadProgress(int percent) { m_readProgress = percent; }
    int readProgress() const { return m_readProgress; }
    // For use before a view is built; afterwards updateFinishedBadge changes the badge too.
    void setFinished(bool finished) { m_finished = finished; }
    void setClassifyNames(const QStringList &names) { m_classifyNames = names; }
    void setFormat(int type);
    QString format() const { return m_format; }
    int state() const { return m_state; }
    // True from the start and set to false by initListView alone, so a history row reports true as
    // well.
    bool isCompact() const { return m_compact; }
    bool isDownloading() const { return m_downloading; }
    void setHandCursor(bool on) { m_handCursor = on; }
    void setCheckState(int state);
    int checkState() const;
    int downloadProgressValue() const;
    QString actionText() const;
    QString statusText() const;
    bool isFinishedBadgeVisible() const;

    QString elidedTitle() const;
    QString elidedAuthor() const;
    QString elidedPublisher() const;

    // Call exactly one of these three, once, after the data, state and check state are set.
    void initCoverView();
    void initListView();
    void initHistoryView();

    void setState(int state);
    void setDownloading(bool on);
    void setActionText(const QString &text);
    void setDownloadProgress(const QString &percent);
    void refreshReadProgress();
    void updateFinishedBadge(bool finished);
    void setHighlight(bool on, const QColor &colour);

    // The context menu as the tile opens it (tests read it without opening it).
    QMenu *buildContextMenu();
    QCheckBox *selectionBox() const { return m_selectionBox; }

signals:
    // button is true when the action button was clicked and false for a left press on the tile
    // itself.
    void signal_mousePress(IconCover *tile, int state, bool button);
    void signal_bookDeleted(QString path, QString bookId, bool deleteFiles);
    // classifyIndex is a position in the list given to setClassifyNames, so that list's order has
    // to match the receiver's.
    void signal_bookMove(int classifyIndex, QString path);
    // The selection box was checked or unchecked by the user.
    void signal_checkChanged(IconCover *tile, int state);

public slots:
    void on_clicked_slot();
    void on_deleteBook_slot();
    void on_moveClassify_slot();
    void on_downProgress_slot(qreal progress, QString speed);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QWidget *buildLeftColumn(bool badges);
    void buildProgressWidgets(const QString &status, int barWidth, const QString &statusStyle);
    void showStateOnProgressLine();

    QString m_cover, m_bookName, m_author, m_publisher, m_publishDate, m_format;
    int m_readProgress = 0;
    int m_downloadProgress = 0;
    QString m_fileSize;
    QLabel *m_finishedBadge = nullptr;
    QCheckBox *m_selectionBox = nullptr;
    bool m_finished = false;
    QStringList m_classifyNames;
    QString m_position;
    // Actions of the latest context menu and their positions in m_classifyNames. The pointers
    // serve as keys and are not dereferenced, so entries of a closed menu do no harm until the
    // next one clears them.
    QMap<QAction *, int> m_menuMap;
    QString m_filePath, m_bookId, m_recordId;
    // 1 is ready to read, 0 not downloaded (on a history row, not on the shelf), -1 a download
    // begun but not finished, -2 taken off the platform.
    int m_state = 0;
    QString m_lastReadTime;
    QPushButton *m_actionButton = nullptr;
    bool m_downloading = false;
    // This and the widget pointers around it are null until an init method creates them, and some
    // views leave some of them null. The tile owns the widgets as their Qt parent, directly or
    // through the cover label.
    QLabel *m_statusLabel = nullptr;
    QLabel *m_percentLabel = nullptr;
    QProgressBar *m_progressBar = nullptr;
    CMyCover *m_coverLabel = nullptr;
    bool m_compact = true;
    int m_coverWidth = -1, m_coverHeight = -1;
    int m_titleWidth = 108;
    QColor m_background;
    bool m_paintBackground = false;
    bool m_historyRow = false;
    bool m_handCursor = false;
    // Check state kept while there is no selection box; once there is one, its changes are copied
    // here.
    int m_pendingCheck = 0;
};
