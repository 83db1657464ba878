#pragma once

#include <QByteArray>
#include <QString>

// A file whose writes are on the disk when they report success, with an
// exclusive lock that every process of the user respects (the serial counter,
// the production records and the board log are shared by parallel runs).
// Each platform's form is one file (DurableFilePosix.cpp, DurableFileWindows.cpp).
class DurableFile {
public:
    enum class Mode {
        Existing, // read and write a file that must be there
        New,      // create it; fails when it is already there
        Append,   // every write goes to the end; created when missing
    };

    DurableFile() = default;
    ~DurableFile(); // closing lets go of the lock
    DurableFile(const DurableFile &) = delete;
    DurableFile &operator=(const DurableFile &) = delete;

    bool open(const QString &path, Mode mode);
    // The last open(New) failed because the file was there.
    bool alreadyThere() const { return existed; }
    // Waits until this process alone holds the file.
    bool lock();
    bool readAll(QByteArray &bytes);
    // The whole content becomes `bytes`.
    bool replaceWith(const QByteArray &bytes);
    // Writes all of `bytes` (at the end in Append mode).
    bool write(const QByteArray &bytes);
    bool sync();
    // The system's words for the last failure.
    QString errorText() const { return error; }

private:
    void close();

#ifdef _WIN32
    void *handle = nullptr;
#else
    int fd = -1;
#endif
    bool existed = false;
    QString error;
};
