#pragma once

// The shelf's list of books over a ShelfBookModel: covers in a grid or wide rows, laid out and
// switched by the shelf page's view switch, each entry painted by ShelfBookDelegate.

#include <QListView>

class ShelfBookDelegate;
class ShelfBookModel;
class ShelfCoverPictures;

class ShelfBookView : public QListView
{
    Q_OBJECT
public:
    explicit ShelfBookView(QWidget *parent = nullptr);
    ~ShelfBookView() override;

    void setBookModel(ShelfBookModel *model);
    ShelfBookModel *bookModel() const { return m_model; }
    ShelfBookDelegate *delegate() const { return m_delegate; }
    ShelfCoverPictures *pictures() const { return m_pictures; }

    void setListView(bool on);
    bool isListView() const;
    // Painted in the middle of the list while it has no entry (an empty shelf).
    void setEmptyText(const QString &text);
    QString emptyText() const { return m_emptyText; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void fitRowsToWidth();
    // An arrived cover: the entries that show it are painted again, no others.
    void repaintCover(const QString &cover);

    ShelfBookModel *m_model = nullptr;
    ShelfCoverPictures *m_pictures = nullptr;
    ShelfBookDelegate *m_delegate = nullptr;
    QString m_emptyText;
};
