// A lock that lets one instance of the program run: named by a GUID text followed by the product code.
#pragma once
#include <QString>
#include <memory>

class QLockFile;

namespace kp::win {

class SingleInstance {
public:
    SingleInstance(const QString &guidText, const QString &productCode);
    ~SingleInstance(); // releases the lock when held
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // True when no other instance holds the name (the lock is then ours until release).
    bool tryLock();
    void release();
    bool isLocked() const;
    // The lock file in the user's runtime folder.
    QString lockPath() const { return m_path; }

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace kp::win
