#pragma once

#include <QByteArray>
#include <QThread>

#include <memory>

class QSharedMemory;

// The hand-off listener: holds the hand-off segment for the reader's life and, every 500 ms, takes a
// request the hand-off program wrote there and hands it on.
class CDownOnline : public QThread
{
    Q_OBJECT
public:
    explicit CDownOnline(QObject *parent = nullptr);
    ~CDownOnline() override;

    // Ends the listener and waits for it (the reader's end, and tests).
    void stop();

    // Creates this user's segment, attached; a segment left by a reader that died is taken over. Null
    // when a live reader holds it or it cannot be made.
    static std::unique_ptr<QSharedMemory> createSegment();

signals:
    void signal_downParam(QByteArray request);
    // The segment is ready to receive hand-offs.
    void signal_listening();
    // The segment could not be created: this reader receives no hand-offs.
    void signal_unavailable();

protected:
    void run() override;
};
