#pragma once

#include "PowerCut.h"

#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cerrno>

// Faults of the disk under one folder for programs run as child processes: syncs that fail and a
// disk that fills up, and afterwards a power cut that keeps only what reached the disk.
// FaultFsShim.cpp and PowerCut.h say what is modelled. A test reads like this:
//
//   StorageFaults disk(temp.path());
//   StorageFaultRules rules;
//   rules.failedSyncs = {{"veri.txt", 1}};
//   disk.run(program, arguments, rules);   // or environment = disk.environment(rules)
//   disk.run(program, arguments);          // the next run, no faults
//   disk.cutPower();
struct StorageFaultRules {
    struct FailedSync {
        QString pattern;       // a file's name or path below the folder; "name/" for a folder
        int nth = 1;           // the Nth sync of a matching file in each process fails
        bool andLater = false; // and every later one
        int error = EIO;
    };

    QList<FailedSync> failedSyncs;
    QString fullDiskFiles = QStringLiteral("*"); // the files the full disk refuses
    qint64 fullDiskAfterBytes = -1;              // bytes each process may still write; -1: no limit
    QStringList ignored; // files the power cut leaves as the program left them
};

class StorageFaults {
public:
    struct Run {
        int status = -1;
        QString out;
        QString err;
    };

    explicit StorageFaults(const QString& folder);

    // The environment of a program run with these faults: `base` with the shim preloaded.
    QProcessEnvironment
    environment(const StorageFaultRules& rules = {},
                const QProcessEnvironment& base = QProcessEnvironment::systemEnvironment()) const;
    // Runs a program in the folder with these faults, to its end.
    Run run(const QString& program, const QStringList& arguments,
            const StorageFaultRules& rules = {}) const;
    // The power fails after every step recorded so far: the folder keeps what reached the disk.
    // Returns what changed, one line each; a failure to apply it fails the test.
    QStringList cutPower(faultfs::LostBytes model = faultfs::LostBytes::Zeros) const;

    QString folder() const { return m_folder; }
    QString statePath() const;

private:
    QString m_folder;
    QTemporaryDir m_state;
};
