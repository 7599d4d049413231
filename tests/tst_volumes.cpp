// The volumes that stand for drives, and file names decoded for display.
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/DisplayName.h"
#include "platform/Volumes.h"
#include "support/PrivateMounts.h"

namespace {

// Gives the path in the byte form used for file names, so that a root built here can be compared
// byte for byte with the roots in a Volume.
std::string Bytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// A mount point as mountinfo writes it: blanks, tabs, newlines and backslashes as \ooo.
std::string Escaped(const std::string& path) {
    // Building a new string in one pass keeps the backslash of an escape just written from being
    // escaped again: "my disk" becomes my\040disk, and a single backslash becomes \134.
    std::string out;
    for (char c : path) {
        if (c == ' ')
            out += "\\040";
        else if (c == '\\')
            out += "\\134";
        else
            out += c;
    }
    return out;
}

// The pointer leads into the caller's vector, so it holds only while that vector lives and is not
// changed. The first match wins, and null means that no volume has this root.
const Volume* Find(const std::vector<Volume>& volumes, const std::string& root) {
    for (const Volume& volume : volumes)
        if (volume.root == root) return &volume;
    return nullptr;
}

}  // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data is not a test
// itself: it fills the table for the slot of the same name, which then runs once per row and reads
// the row with QFETCH. The two names must therefore match, and each QFETCH must name a column with
// its exact type. A failed QVERIFY or QCOMPARE returns from the slot at once.
class TestVolumes : public QObject {
    Q_OBJECT

  private slots:
    void ParseMountInfoKeepsFoldersOfRealFileSystems();
    void ListedMountsAsTheDesktopLists_data();
    void ListedMountsAsTheDesktopLists();
    void ListedMountsTakeTheMountOnTop_data();
    void ListedMountsTakeTheMountOnTop();
    void VolumeRootOfTakesWholeComponents_data();
    void VolumeRootOfTakesWholeComponents();
    void VolumeTextShowsLabelOrSource_data();
    void VolumeTextShowsLabelOrSource();
    void ThisMachinesVolumes();
    void SetCurrentDriveEntersOrFails();
    void WatcherReportsMountsAndUnmounts();
    void DisplayNameDecodes_data();
    void DisplayNameDecodes();
    void NameBytesIsUtf8();
};

// Builds folders, device files, label links and a sys tree in a temporary folder and hands the
// parser a table pointing at them, so the result does not depend on the disks of the machine.
void TestVolumes::ParseMountInfoKeepsFoldersOfRealFileSystems() {
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString base = tmp.path();
    QDir dir(base);
    // mkpath also makes the parents, which gives sys/block/sdz for the removable flag below. The
    // folder "missing" is left out on purpose, because the table names it and its mount has to be
    // dropped.
    for (const char* sub : {"fixed", "my disk", "back\\slash", "cd", "nfs", "ssh", "ram", "usb",
                            "proc", "twice", "dev", "labels", "sys/block/sdz/sdz1"})
        QVERIFY(dir.mkpath(sub));
    // Empty files stand in for device nodes, giving the label links a real target. bound-file is
    // the mount point that is no folder.
    for (const char* file : {"bound-file", "dev/sda1", "dev/sdz1", "dev/sdc1"}) {
        QFile f(base + "/" + file);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // udev names a label link with its unsafe bytes as \xNN.
    QVERIFY(QFile::link(base + "/dev/sda1", base + "/labels/My\\x20Disk"));
    QVERIFY(QFile::link(base + "/dev/sdc1", base + "/labels/DVD"));
    // A partition of a disk the kernel marks removable.
    QVERIFY(QFile::link(base + "/sys/block/sdz/sdz1", base + "/sys/sdz1"));
    QFile partition(base + "/sys/block/sdz/sdz1/partition");
    // Opening for writing is enough to create the file; its presence counts here, so nothing is
    // written to it.
    QVERIFY(partition.open(QIODevice::WriteOnly));
    QFile removable(base + "/sys/block/sdz/removable");
    QVERIFY(removable.open(QIODevice::WriteOnly));
    removable.write("1\n");
    // Closing flushes the buffered "1" to disk; without it the parser could still find an empty
    // file.
    removable.close();

    const std::string b = Bytes(base);
    const std::string text =
        "27 1 254:0 / " + b + "/fixed rw - ext4 " + b + "/dev/sda1 rw\n" + "28 27 8:1 / " +
        Escaped(b + "/my disk") + " rw shared:1 - ext4 /dev/none rw\n" + "29 27 8:2 / " +
        Escaped(b + "/back\\slash") + " rw - xfs /dev/none rw\n" + "30 27 11:0 / " + b +
        "/cd ro - iso9660 " + b + "/dev/sdc1 ro\n" + "31 27 0:50 / " + b +
        "/nfs rw - nfs4 server:/export rw\n" + "32 27 0:51 / " + b +
        "/ssh rw - fuse.sshfs user@host:/home rw\n" + "33 27 0:52 / " + b +
        "/ram rw - tmpfs tmpfs rw\n" + "34 27 8:3 / " + b + "/usb rw - vfat " + b +
        "/dev/sdz1 rw\n" + "35 27 0:20 / " + b + "/proc rw - proc proc rw\n" + "36 27 254:0 /x " +
        b + "/bound-file rw - ext4 /dev/vda rw\n" + "37 27 0:53 / " + b +
        "/twice rw - ext4 /dev/first rw\n" + "38 37 0:54 / " + b +
        "/twice rw - btrfs /dev/second rw\n" + "39 27 0:55 / " + b +
        "/missing rw - ext4 /dev/gone rw\n" + "garbage line\n";
    const std::vector<Volume> volumes =
        ParseMountInfo(text, VolumeSources{b + "/labels", b + "/sys"});

    // Sources named by a bare device name lie in the test's dev folder.
    struct Expected {
        const char* root;
        TDriveType type;
        const char* fsType;
        std::string source;
        const char* label;
    };
    const std::string dev = b + "/dev/";
    // Sorted by root, which is not the order of the table. /twice shows btrfs because mount 38 has
    // mount 37 as its parent and so covers it. /usb is removable through the flag of the disk
    // above its partition, and its label is empty because no link leads to sdz1. The label link's
    // \x20 comes back as a blank.
    const Expected expected[] = {
        {"/back\\slash", TDriveType::dtFixed, "xfs", "/dev/none", ""},
        {"/cd", TDriveType::dtCDROM, "iso9660", dev + "sdc1", "DVD"},
        {"/fixed", TDriveType::dtFixed, "ext4", dev + "sda1", "My Disk"},
        {"/my disk", TDriveType::dtFixed, "ext4", "/dev/none", ""},
        {"/nfs", TDriveType::dtNetwork, "nfs4", "server:/export", ""},
        {"/ram", TDriveType::dtRAM, "tmpfs", "tmpfs", ""},
        {"/ssh", TDriveType::dtNetwork, "fuse.sshfs", "user@host:/home", ""},
        {"/twice", TDriveType::dtFixed, "btrfs", "/dev/second", ""},
        {"/usb", TDriveType::dtRemovable, "vfat", dev + "sdz1", ""},
    };
    // Checked before the loop, since a mismatch returns here and the index can then never run past
    // the expected rows.
    QCOMPARE(volumes.size(), std::size(expected));
    for (size_t i = 0; i < volumes.size(); ++i) {
        const Expected& e = expected[i];
        QCOMPARE(volumes[i].root, b + e.root);
        QCOMPARE(volumes[i].type, e.type);
        QCOMPARE(volumes[i].fsType, std::string(e.fsType));
        QCOMPARE(volumes[i].source, e.source);
        QCOMPARE(volumes[i].label, std::string(e.label));
    }
}

// One mount beside the root's, as the kernel writes it: listed or not by its type and place.
void TestVolumes::ListedMountsAsTheDesktopLists_data() {
    QTest::addColumn<QByteArray>("point");  // as the table writes it
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<bool>("listed");
    // Point and type together name the row, so a failure shows which mount was judged wrongly. The
    // values must be streamed in the order of the columns above.
    const auto row = [](const char* point, const char* type, bool listed) {
        QTest::addRow("%s %s", point, type) << QByteArray(point) << QByteArray(type) << listed;
    };
    row("/home", "ext4", true);
    row("/media/usb", "vfat", true);
    row("/mnt/data", "xfs", true);
    row("/mnt/日本\\040disk", "ext4", true);      // UTF-8, with a blank as the table writes it
    row("/mnt/\x93\xfa\x96\x7b", "ntfs3", true);  // Shift-JIS
    // /run/media and what lies below it are the exception to the rule that hides places under
    // /run.
    row("/run/media", "tmpfs", true);
    row("/run/media/user/CAMERA", "exfat", true);
    row("/tmp", "tmpfs", true);
    row("/devices", "ext4", true);  // beginning as a system place does, without being under it
    row("/running", "ext4", true);
    row("/system", "ext4", true);
    row("/sys/fs/cgroup", "cgroup2", false);
    row("/sys/fs/cgroup/cpu", "cgroup", false);
    // The same tmpfs is listed at /tmp, so here the place alone decides.
    row("/dev/shm", "tmpfs", false);
    row("/dev", "devtmpfs", false);
    row("/dev/pts", "devpts", false);
    row("/dev/mqueue", "mqueue", false);
    row("/dev/hugepages", "hugetlbfs", false);
    row("/dev/sdb1-bound", "ext4", false);
    row("/proc", "proc", false);
    row("/proc/sys/fs/binfmt_misc", "binfmt_misc", false);
    row("/sys", "sysfs", false);
    row("/sys/kernel/security", "securityfs", false);
    row("/sys/kernel/debug", "debugfs", false);
    row("/sys/kernel/tracing", "tracefs", false);
    row("/sys/fs/pstore", "pstore", false);
    row("/sys/fs/bpf", "bpf", false);
    row("/sys/kernel/config", "configfs", false);
    row("/sys/fs/fuse/connections", "fusectl", false);
    row("/sys/firmware/efi/efivars", "efivarfs", false);
    row("/run", "tmpfs", false);
    row("/run/lock", "tmpfs", false);
    row("/run/user/1000", "tmpfs", false);
    row("/run/user/1000/gvfs", "fuse.gvfsd-fuse", false);
    row("/run/mediafiles", "ext4", false);  // not /run/media
    row("/run/netns/x", "nsfs", false);
    // The kernel's file systems outside those places.
    row("/var/lib/nfs/rpc_pipefs", "rpc_pipefs", false);
    row("/mnt/auto", "autofs", false);
    // The counterpart: /srv is an ordinary place, so here the type alone decides.
    row("/srv/cgroup", "cgroup", false);
    row("/mnt/ns", "nsfs", false);
    row("/mnt/tracing", "tracefs", false);
    row("/mnt/lxcfs", "fuse.lxcfs", false);
}

void TestVolumes::ListedMountsAsTheDesktopLists() {
    QFETCH(QByteArray, point);
    QFETCH(QByteArray, type);
    QFETCH(bool, listed);
    // Mount 37 names 21 as its parent, so it sits on the root's mount. The point goes in unchanged
    // because the rows already hold it escaped.
    const std::string text =
        "21 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "37 21 0:45 / " +
        point.toStdString() + " rw,nosuid shared:9 - " + type.toStdString() + " src rw\n";
    // The points need not exist on this machine, so the list has to follow from the text alone,
    // unlike ParseMountInfo, which drops a missing folder.
    const std::vector<Volume> volumes = ListedMounts(text);
    QVERIFY(Find(volumes, "/"));
    // The device is the number pair from the third field, not the source /dev/sda1.
    QCOMPARE(Find(volumes, "/")->device, std::string("8:1"));
    QCOMPARE(Find(volumes, "/")->mountId, 21);
    // \040 is the only escape the rows use. The work is done on a copy, because replace changes
    // the array in place.
    const std::string root = QByteArray(point).replace("\\040", " ").toStdString();
    // The total is compared before the lookup, so a mount wrongly listed under a differently
    // spelled root fails too.
    QCOMPARE(volumes.size(), listed ? size_t(2) : size_t(1));
    if (!listed) return;
    const Volume* volume = Find(volumes, root);
    QVERIFY(volume);
    QCOMPARE(volume->mountId, 37);
    QCOMPARE(volume->device, std::string("0:45"));
    QCOMPARE(volume->fsType, type.toStdString());
}

// Several mounts at one point: the one seen is the one no other sits on, wherever the table
// lists it; a kernel file system on top hides the volume below, and a volume on top of one (an
// automounted share) is listed.
void TestVolumes::ListedMountsTakeTheMountOnTop_data() {
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QByteArray>("device");  // of the volume listed at /mnt/p, "" for none
    // Each layer has its own device number, so the number alone tells which one was picked.
    QTest::newRow("later on top") << QByteArray(
                                         "30 21 8:17 / /mnt/p rw - ext4 /dev/sdb1 rw\n"
                                         "31 30 0:50 / /mnt/p rw - tmpfs tmpfs rw\n")
                                  << QByteArray("0:50");
    QTest::newRow("on top, listed first") << QByteArray(
                                                 "31 30 0:50 / /mnt/p rw - tmpfs tmpfs rw\n"
                                                 "30 21 8:17 / /mnt/p rw - ext4 /dev/sdb1 rw\n")
                                          << QByteArray("0:50");
    // Mount 42 sits on 41, 41 on 40 and 40 on the root's mount 21. Nothing sits on 42, so 8:33 is
    // seen, although its line stands in the middle; taking the last line would give 0:50.
    QTest::newRow("three high") << QByteArray(
                                       "40 21 8:17 / /mnt/p rw - ext4 /dev/sdb1 rw\n"
                                       "42 41 8:33 / /mnt/p rw - vfat /dev/sdc1 rw\n"
                                       "41 40 0:50 / /mnt/p rw - tmpfs tmpfs rw\n")
                                << QByteArray("8:33");
    // The answer is no volume, not 8:17: the top mount must be chosen first and its type judged
    // afterwards. Filtering by type first would bring the hidden disk back.
    QTest::newRow("kernel file system on top")
        << QByteArray(
               "30 21 8:17 / /mnt/p rw - ext4 /dev/sdb1 rw\n"
               "31 30 0:60 / /mnt/p rw - cgroup2 cgroup2 rw\n")
        << QByteArray("");
    // Here the autofs mount lies underneath, so its type must not keep the share above it from
    // being listed.
    QTest::newRow("share on an automount") << QByteArray(
                                                  "30 21 0:61 / /mnt/p rw - autofs systemd-1 rw\n"
                                                  "31 30 0:62 / /mnt/p rw - nfs4 srv:/export rw\n")
                                           << QByteArray("0:62");
    // Neither "x" nor "-5" serves as a mount id, so both lines are skipped while the root's line
    // before them still counts.
    QTest::newRow("unreadable ids") << QByteArray(
                                           "x 21 8:17 / /mnt/p rw - ext4 /dev/sdb1 rw\n"
                                           "-5 21 8:17 / /mnt/p rw - ext4 /dev/sdb1 rw\n")
                                    << QByteArray("");
}

void TestVolumes::ListedMountsTakeTheMountOnTop() {
    QFETCH(QByteArray, table);
    QFETCH(QByteArray, device);
    const std::vector<Volume> volumes =
        ListedMounts("21 1 8:1 / / rw - ext4 /dev/sda1 rw\n" + table.toStdString());
    const Volume* volume = Find(volumes, "/mnt/p");
    // A missing volume becomes an empty string, which is what the rows expecting none hold.
    QCOMPARE(volume ? volume->device : std::string(), device.toStdString());
}

void TestVolumes::VolumeRootOfTakesWholeComponents_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("root");
    QTest::newRow("root itself") << "/"
                                 << "/";
    QTest::newRow("mount point itself") << "/home"
                                        << "/home";
    QTest::newRow("below a mount point") << "/home/user/pictures"
                                         << "/home";
    // "/homework/x" begins with the text "/home", but the next character is "w" and not a
    // separator, so only "/" matches.
    QTest::newRow("longer name is no component") << "/homework/x"
                                                 << "/";
    // "/", "/home" and "/home/u s" all contain this path; the longest root has to win.
    QTest::newRow("deepest mount wins") << "/home/u s/p"
                                        << "/home/u s";
    QTest::newRow("trailing separator") << "/media/usb/"
                                        << "/media/usb";
    QTest::newRow("other volume's sibling") << "/media/usb2/x"
                                            << "/";
}

void TestVolumes::VolumeRootOfTakesWholeComponents() {
    QFETCH(QString, path);
    QFETCH(QString, root);
    std::vector<Volume> volumes;
    // Only the root is set, as the lookup is meant to depend on nothing else. With "/" among them,
    // each path in the table has an answer.
    for (const char* r : {"/", "/home", "/home/u s", "/media/usb"}) {
        Volume volume;
        volume.root = r;
        volumes.push_back(volume);
    }
    QCOMPARE(VolumeRootOf(path.toStdString(), volumes), root.toStdString());
}

void TestVolumes::VolumeTextShowsLabelOrSource_data() {
    // The drive type travels as an int, which needs no registration with Qt's meta types; the test
    // casts it back.
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("label");
    QTest::addColumn<QString>("text");
    QTest::newRow("fixed") << int(TDriveType::dtFixed) << QByteArray("Data") << "/mnt/x [Data]";
    QTest::newRow("removable") << int(TDriveType::dtRemovable) << QByteArray("USB")
                               << "/mnt/x [USB]";
    QTest::newRow("optical") << int(TDriveType::dtCDROM) << QByteArray("CD") << "/mnt/x [CD]";
    QTest::newRow("RAM") << int(TDriveType::dtRAM) << QByteArray("R") << "/mnt/x [R]";
    QTest::newRow("no label") << int(TDriveType::dtFixed) << QByteArray("") << "/mnt/x";
    // The label is filled in on purpose, to prove that the source takes its place for a network
    // volume.
    QTest::newRow("network shows its source")
        << int(TDriveType::dtNetwork) << QByteArray("L") << "/mnt/x srv:/export";
    QTest::newRow("Shift-JIS label")
        << int(TDriveType::dtFixed) << QByteArray("\x93\xfa\x96\x7b") << "/mnt/x [日本]";
}

void TestVolumes::VolumeTextShowsLabelOrSource() {
    QFETCH(int, type);
    QFETCH(QByteArray, label);
    QFETCH(QString, text);
    // The values go by position: root, source, file system type, label, drive type. The first four
    // are strings, so a changed member order would still compile and swap them silently.
    const Volume volume{"/mnt/x", "srv:/export", "fs", label.toStdString(),
                        static_cast<TDriveType>(type)};
    QCOMPARE(VolumeText(volume), text);
}

// Reads the real mount table, so it checks only what holds on any machine: the root is listed,
// each volume is a folder, and proc and sysfs stay out.
void TestVolumes::ThisMachinesVolumes() {
    const std::vector<Volume> volumes = VolumeList();
    QVERIFY(Find(volumes, "/"));
    for (const Volume& volume : volumes) {
        QVERIFY2(volume.fsType != "proc" && volume.fsType != "sysfs", volume.root.c_str());
        QVERIFY2(QFileInfo(QFile::decodeName(volume.root.c_str())).isDir(), volume.root.c_str());
    }
    QVERIFY(!Find(volumes, "/proc"));
}

void TestVolumes::SetCurrentDriveEntersOrFails() {
    // The current folder belongs to the whole process, so it is kept here and put back at the end
    // for the tests that follow.
    const QString before = QDir::currentPath();
    QVERIFY(SetCurrentDrive("/"));
    QCOMPARE(QDir::currentPath(), QString("/"));
    QCOMPARE(CurrentDriveRoot(), VolumeRootOf("/", VolumeList()));
    // A failed change must return false and also leave the current folder where it was.
    QVERIFY(!SetCurrentDrive("/no/such/volume"));
    QCOMPARE(QDir::currentPath(), QString("/"));
    QVERIFY(QDir::setCurrent(before));
}

// A real tmpfs mounted and unmounted in the test's own mount namespace is reported once per
// change, and the volume list read then has it or not; a table that does not change reports
// nothing although it can always be read.
void TestVolumes::WatcherReportsMountsAndUnmounts() {
    // QSKIP leaves the slot at once, so nothing below runs without the right to mount.
    if (!PrivateMounts::Available()) QSKIP("mounting needs root");
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const std::string point = Bytes(tmp.path()) + "/vol";
    VolumeWatcher watcher;
    QVERIFY(watcher.IsWatching());
    // The spy has to be connected before the mount, or the first signal could be missed.
    QSignalSpy changed(&watcher, &VolumeWatcher::Changed);
    // Time passes on purpose, with the table unchanged: nothing may be reported meanwhile.
    QTest::qWait(200);
    QCOMPARE(changed.count(), 0);

    // An empty string means success. Comparing the string itself makes a failing run print what
    // came back.
    QCOMPARE(PrivateMounts::MountTmpfs(point), QString());
    // The signal arrives through the event loop, so this keeps processing events until it has come
    // or the time runs out.
    QTRY_VERIFY(changed.count() > 0);
    // Kept in a named vector because the pointer found below leads into it.
    const std::vector<Volume> mounted = VolumeList();
    const Volume* volume = Find(mounted, point);
    QVERIFY(volume);
    QCOMPARE(volume->type, TDriveType::dtRAM);
    // Lets late signals of the same mount arrive before the count is cleared, so that the next
    // wait counts only reports made with the table unchanged.
    QTest::qWait(100);
    changed.clear();
    QTest::qWait(200);
    QCOMPARE(changed.count(), 0);

    QCOMPARE(PrivateMounts::Unmount(point), QString());
    QTRY_VERIFY(changed.count() > 0);
    // The temporary list lives until the end of this statement, which is long enough as the
    // pointer is only tested for null.
    QVERIFY(!Find(VolumeList(), point));
}

void TestVolumes::DisplayNameDecodes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("ASCII") << QByteArray("Pictures") << "Pictures";
    // These bytes also have the shape of Shift-JIS characters, so UTF-8 has to be preferred when
    // both readings are possible. The next row reaches the same text from real Shift-JIS.
    QTest::newRow("UTF-8") << QByteArray("\xe6\x97\xa5\xe6\x9c\xac") << "日本";
    QTest::newRow("Shift-JIS kanji") << QByteArray("\x93\xfa\x96\x7b") << "日本";
    QTest::newRow("Shift-JIS half-width katakana") << QByteArray("\xb1\xba") << "ｱｺ";
    // 0x5c alone is a backslash, but after the lead byte 0x95 it is the second half of one
    // character and must not be split off.
    QTest::newRow("Shift-JIS trail byte 0x5c") << QByteArray("\x95\x5c") << "表";
    // 0x93 opens a two-byte character and nothing follows, so it is shown as the four characters
    // \x93, while the "a" before it stays.
    QTest::newRow("cut-short Shift-JIS escaped") << QByteArray("a\x93") << "a\\x93";
    // The first three bytes form one UTF-8 character and 0x80 can't stand alone, so only that last
    // byte is escaped.
    QTest::newRow("neither: valid UTF-8 kept, rest escaped")
        << QByteArray("\xe6\x97\xa5\x80") << "日\\x80";
    QTest::newRow("0xff") << QByteArray("x\xff") << "x\\xff";
    QTest::newRow("empty") << QByteArray() << "";
}

void TestVolumes::DisplayNameDecodes() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(DisplayName(bytes.toStdString()), text);
}

void TestVolumes::NameBytesIsUtf8() {
    // The dot is no hex digit, so it ends the escape \xac; a letter from a to f in its place would
    // be read as part of it.
    QCOMPARE(NameBytes(QString("日本.bmp")), std::string("\xe6\x97\xa5\xe6\x9c\xac.bmp"));
}

// Written out instead of using Qt's ready-made main because the mount namespace must be entered
// first. A namespace belongs to a thread and passes to the threads it starts, so tests, watcher
// and helpers then share one mount table.
int main(int argc, char** argv) {
    // Before QCoreApplication starts any thread.
    PrivateMounts::Enter();
    // The waits in the watcher test need this object's event handling.
    QCoreApplication app(argc, argv);
    TestVolumes test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_volumes.moc"
