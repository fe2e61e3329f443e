"""Writes log-like text: what a backup client's session and shadow-copy logs
look like (time stamps, levels, paths, counters), deterministic by seed.

Usage: make_logs.py OUT BYTES [SEED]
"""
import random
import sys

LEVELS = ["INFO", "INFO", "INFO", "DEBUG", "WARN", "ERROR"]
VERBS = ["Backing up", "Skipped", "Compressed", "Uploaded", "Verified", "Queued", "Opened"]
FOLDERS = ["C:\\Users\\jsmith\\Documents", "C:\\Data\\Exchange\\Mailbox", "D:\\Shares\\Accounts",
           "C:\\ProgramData\\Vaultline\\Cache", "E:\\SQL\\Backups", "C:\\Users\\admin\\Desktop"]
EXTS = ["docx", "xlsx", "pdf", "edb", "log", "bak", "jpg", "txt", "pst"]
MESSAGES = ["VSS snapshot created for volume {vol}", "Session {sid} started",
            "Retrying block {blk} after timeout ({ms} ms)", "Throughput {kb} KB/s",
            "Server replied 200 OK for chunk {blk}", "Delta patch {blk} of {sid}"]


def main():
    out, size = sys.argv[1], int(sys.argv[2])
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 2024)
    written = 0
    second = 0
    with open(out, "w", newline="") as f:
        while written < size:
            second += rng.randint(0, 3)
            stamp = "2024-01-31 %02d:%02d:%02d.%03d" % (
                (second // 3600) % 24, (second // 60) % 60, second % 60, rng.randint(0, 999))
            level = rng.choice(LEVELS)
            if rng.random() < 0.7:
                name = "%s_%d.%s" % (rng.choice(["report", "invoice", "scan", "mail", "db"]),
                                     rng.randint(1, 50000), rng.choice(EXTS))
                text = "%s %s\\%s (%d bytes)" % (rng.choice(VERBS), rng.choice(FOLDERS), name,
                                                rng.randint(0, 80000000))
            else:
                text = rng.choice(MESSAGES).format(
                    vol=rng.choice("CDE") + ":", sid="SESS%08X" % rng.getrandbits(32),
                    blk=rng.randint(0, 99999), ms=rng.randint(100, 30000),
                    kb=rng.randint(10, 90000))
            line = "%s [%5d] %-5s %s\r\n" % (stamp, rng.randint(1000, 9999), level, text)
            f.write(line)
            written += len(line)
        f.truncate(size)


if __name__ == "__main__":
    main()
