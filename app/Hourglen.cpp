// The program entry: --help, --version and --list, answered without a display; everything else is
// the program's life in TProgram.

#include "app/Program.h"
#include "core/Clock.h"
#include "schedule/listing/TaskListing.h"
#include "support/VersionInformation.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

namespace {

const char Usage[] = "Usage: hourglen [/DEBUG]\n"
                     "       hourglen --list [--json]\n"
                     "Starts programs at planned times.\n"
                     "\n"
                     "  /DEBUG, --debug  as the first argument, in any letter case: show the debug window\n"
                     "  --list           print every task with its schedule, next run, last run and\n"
                     "                   result, tab-separated under a header line, and end\n"
                     "  --json           with --list: print the same as a JSON array\n"
                     "  --help           print this text and end\n"
                     "  --version        print the version and end\n"
                     "\n"
                     "Other arguments are ignored. A second start on the same schedule brings the running\n"
                     "window to the front and ends; --list answers by itself, also while Hourglen runs.\n";

bool hasArgument(int argc, char** argv, const char* wanted)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], wanted) == 0)
            return true;
    }
    return false;
}

// The list command: reads the schedule and the run history of this version and prints them.
int List(int argc, char** argv, bool json)
{
    const QCoreApplication application(argc, argv);
    // The folders carry the product version the program reads from its own file, as the program does.
    VersionInformation::FileVersionInformation(QCoreApplication::applicationFilePath());
    const QString version = VersionInformation::Values.ProductVersion;
    TListRequest request;
    request.ScheduleFile = ScheduleFileFor(version);
    request.HistoryFile = RunHistoryFileFor(version);
    request.Json = json;
    request.NowMs = Clock::UtcNow().toMSecsSinceEpoch();
    request.Zone = Clock::Zone();
    const TListResult result = ListTasks(request);
    std::fwrite(result.Output.constData(), 1, std::size_t(result.Output.size()), stdout);
    std::fflush(stdout);
    const QByteArray errors = result.Errors.toLocal8Bit();
    std::fwrite(errors.constData(), 1, std::size_t(errors.size()), stderr);
    return result.ExitCode;
}

} // namespace

int main(int argc, char** argv)
{
    // Answered without a display, and before the claim on the data folder, so they work while an
    // instance runs.
    if (hasArgument(argc, argv, "--help")) {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (hasArgument(argc, argv, "--version")) {
        std::printf("Hourglen %s\n", HOURGLEN_PRODUCT_VERSION);
        return 0;
    }
    // Never handed over to a running copy: it reads the files and answers by itself.
    if (hasArgument(argc, argv, "--list"))
        return List(argc, argv, hasArgument(argc, argv, "--json"));
    TProgram program(argc, argv);
    return program.Run();
}
