// The contactless card reader: the reader library's calls, here a driver that opens the configured
// line and speaks our framed protocol to the reader; and the simulated reader on a pseudo-terminal.
#pragma once

#include "platform/devices/DeviceConfig.h"
#include "platform/devices/DeviceLine.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>

namespace kp::dev {

// All but dc_init return 0 on success. dc_init gives a positive handle, or a negative value when
// there is no reader (none configured, the line cannot be opened or the reader does not answer).
long dc_init(int port, long baud);
int dc_exit(long handle);
int dc_beep(long handle, unsigned ms);
// mode 4: key B. Loads the 6-byte key of the sector into the reader.
int dc_load_key(long handle, int mode, int sector, const unsigned char *key);
// mode 0: idle cards only. Selects a card in the field; non-zero when there is none.
int dc_card(long handle, int mode, quint32 *serial);
int dc_authentication(long handle, int mode, int sector);
int dc_authentication_passaddr(long handle, int mode, int block, const unsigned char *key);
int dc_read(long handle, int block, unsigned char *data);
int dc_halt(long handle);

// Protocol commands of the reader.
enum ReaderCmd : quint8 {
    kRdInit = 0x01, kRdExit, kRdBeep, kRdLoadKey, kRdCard, kRdAuth, kRdAuthPass, kRdRead, kRdHalt
};

// The simulated reader with its cards. The control calls are thread safe.
class SimCardReader
{
public:
    explicit SimCardReader(const CardReaderConfig &cfg);
    ~SimCardReader();
    bool Start(QString *err = nullptr);
    void Stop();

    // Control: lay a card (written with cardKey, 16 bytes or empty for a blank card) on the reader
    // now, or lift it.
    void Lay(quint32 number, const QByteArray &cardKey);
    void Lift(quint32 number);
    // The line closes: the reader is unplugged.
    void CloseLine();
    void SetFailLoadKey(bool fail);
    // Beeps in order (milliseconds), and how often a card's number block was read.
    QList<int> Beeps() const;
    void ClearBeeps();
    int NumberReads() const;
    // How often the reader was asked for a card so far (once per poll).
    int CardRequests() const;
    QString LinePath() const { return m_cfg.line; }

private:
    struct Card
    {
        SimCard cfg;
        QByteArray sectorKey;
        int manual = 0; // 1 laid, -1 lifted by the control; 0 the script decides
        bool present = false;
        bool halted = false;
    };
    QByteArray request(quint8 cmd, const QByteArray &payload);
    void updatePresence();
    Card makeCard(const SimCard &c) const;

    CardReaderConfig m_cfg;
    SimLineServer m_server;
    mutable QMutex m_mutex;
    QList<Card> m_cards;
    QElapsedTimer m_since;
    QHash<int, QByteArray> m_keys; // sector -> loaded key B
    int m_selected = -1;
    bool m_auth0 = false, m_auth1 = false;
    bool m_failLoadKey = false;
    QList<int> m_beeps;
    int m_reads = 0;
    int m_cardRequests = 0;
};

} // namespace kp::dev
