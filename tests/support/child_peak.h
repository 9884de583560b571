#pragma once

// Runs a program to its end and tells its exit code, its peak resident
// memory and its output size. The peak is the kernel's high-water mark of
// the program's own memory (VmHWM), read as it runs: the maximum that
// wait4() gives would include this process's own, which an exec inherits.
#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QThread>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

struct ChildRun {
    int code = -1;
    long peak_kib = 0;
    long long output_bytes = 0;
};

// Standard output goes to out_path (or /dev/null), standard error to /dev/null.
inline ChildRun run_child(const QString &program, const QStringList &args,
                          const QString &out_path = QStringLiteral("/dev/null")) {
    ChildRun run;
    std::vector<QByteArray> owned{program.toLocal8Bit()};
    for (const QString &arg : args)
        owned.push_back(arg.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : owned)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray out = out_path.toLocal8Bit();
    posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    int status = 0;
    const QString status_file = QStringLiteral("/proc/%1/status").arg(pid);
    for (;;) {
        QFile proc(status_file);
        if (proc.open(QIODevice::ReadOnly))
            for (const QByteArray &line : proc.readAll().split('\n'))
                if (line.startsWith("VmHWM:"))
                    run.peak_kib =
                        std::max(run.peak_kib, line.mid(6).trimmed().split(' ')[0].toLong());
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0)
            return run;
        QThread::msleep(2);
    }
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (out_path != QLatin1String("/dev/null"))
        if (FILE *f = fopen(out.constData(), "rb")) {
            fseek(f, 0, SEEK_END);
            run.output_bytes = ftell(f);
            fclose(f);
        }
    return run;
}
