// make_icons SOURCE OUTDIR NAME SIZE...
// Writes OUTDIR/<SIZE>x<SIZE>/apps/NAME.png for each SIZE, scaled down
// from the square image SOURCE (area-averaged, alpha kept).  Used by the
// build to make the hicolor theme icons from the application image.

#include <QDir>
#include <QImage>
#include <QTextStream>

int main(int argc, char** argv) {
    QTextStream err(stderr);
    if (argc < 5) {
        err << "usage: make_icons SOURCE OUTDIR NAME SIZE...\n";
        return 2;
    }
    const QImage source(QString::fromLocal8Bit(argv[1]));
    if (source.isNull() || source.width() != source.height()) {
        err << "make_icons: " << argv[1] << " is not a square image\n";
        return 1;
    }
    const QString outDir = QString::fromLocal8Bit(argv[2]);
    const QString name = QString::fromLocal8Bit(argv[3]);
    const QImage rgba = source.convertToFormat(QImage::Format_ARGB32);
    for (int i = 4; i < argc; ++i) {
        bool ok = false;
        const int size = QString::fromLatin1(argv[i]).toInt(&ok);
        if (!ok || size <= 0 || size > source.width()) {
            err << "make_icons: bad size " << argv[i] << "\n";
            return 2;
        }
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(outDir).arg(size);
        const QImage scaled =
            size == rgba.width() ? rgba : rgba.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (!QDir().mkpath(dir) || !scaled.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"), "PNG")) {
            err << "make_icons: cannot write " << dir << "\n";
            return 1;
        }
    }
    return 0;
}
