#pragma once

#include "../kit_fixture.h"
#include "cloud_peers.h"

#include <QObject>
#include <QUuid>

#include <QTest>

#include <initializer_list>

namespace cloudtest {

// One data row per named peer; the row's tag names the peer.
inline void addPeerRows(std::initializer_list<const char *> names = {"memory", "rclone", "apache", "moto", "baidu"})
{
    QTest::addColumn<QString>("peer");
    for (const char *name : names) {
        QTest::newRow(name) << QString::fromLatin1(name);
    }
}

// The frame of a test class whose tests run once per peer (data rows from
// addPeerRows): the servers start once for the class, and every test gets a
// fresh in-memory drive and a work folder of its own on the real ones.
class PeerSuite : public QObject
{
    Q_OBJECT

protected:
    std::unique_ptr<kittest::KitFixture> kit;
    PeerSet peers;
    std::shared_ptr<morvik::MemoryCloudDrive> drive;
    QString workDir;

    static QString peerName() { return QString::fromLatin1(QTest::currentDataTag()); }
    PeerSet::Connection connect(bool workable = true) const { return peers.connect(peerName(), drive, workable); }
    // Runs after the common set-up of each test.
    virtual void initPeerTest() {}

private Q_SLOTS:
    void initTestCase()
    {
        kit = std::make_unique<kittest::KitFixture>();
        QString error;
        QVERIFY2(peers.start(error), qPrintable(error));
    }
    void cleanupTestCase()
    {
        peers.stop();
        kit.reset();
    }
    void init()
    {
        const QString skip = peers.skipReason(peerName());
        if (!skip.isEmpty()) {
            QSKIP(qPrintable(skip));
        }
        drive = std::make_shared<morvik::MemoryCloudDrive>();
        workDir = QStringLiteral("/DaVerevo-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
        initPeerTest();
    }
};

} // namespace cloudtest
