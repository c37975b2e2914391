#include <QTest>
class TestXlsDamage : public QObject
{
    Q_OBJECT
};
QTEST_GUILESS_MAIN(TestXlsDamage)
#include "tst_xlsdamage.moc"
