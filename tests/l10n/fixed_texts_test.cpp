/*
 * Compares localized texts with literal copies kept in the test. A table pairs each key with its
 * en, ja, ru and zh_CN text. One test loads the table locales in turn, looks up the keys with two
 * sample arguments and compares each result with the same template formatted directly. The other
 * reads chosen getters through a single AppLocalizations object while the locale changes under it.
 * Both depend on the shared current locale that load() sets, so the fixture resets it around each
 * test.
 */
#include "l10n/app_localizations.h"
#include "l10n/message_format.h"
#include "l10n/message_lookup.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace marigold {
namespace {

// One key and its expected text per locale. Rows are filled by position and all members are
// QString, so two swapped columns still compile and show up only as failed comparisons at run
// time.
struct FixedText {
    QString key, en, ja, ru, zhCN;
};

// Run-time keys, the templates (with "X" and "Y" as arguments) and the product-name texts.
const QList<FixedText> kFixedTexts{
    {u"action_start"_s, u"Start/Stop"_s, u"開始/停止"_s, u"Старт/Стоп"_s, u"启动/停止"_s},
    {u"action_view"_s, u"Show/Hide"_s, u"表示/非表示"_s, u"Показать/Скрыть"_s, u"显示/隐藏"_s},
    {u"action_mode"_s, u"Switch mode"_s, u"モード切替"_s, u"Переключить режим"_s, u"切换模式"_s},
    {u"action_proxy"_s, u"System proxy"_s, u"システムプロキシ"_s, u"Системный прокси"_s, u"系统代理"_s},
    {u"action_tun"_s, u"TUN"_s, u"TUN"_s, u"TUN"_s, u"虚拟网卡"_s},
    {u"tonalSpotScheme"_s, u"TonalSpot"_s, u"トーンスポット"_s, u"Тональный акцент"_s, u"调性点缀"_s},
    {u"fidelityScheme"_s, u"Fidelity"_s, u"ハイファイデリティー"_s, u"Точная передача"_s, u"高保真"_s},
    {u"monochromeScheme"_s, u"Monochrome"_s, u"モノクローム"_s, u"Монохром"_s, u"单色"_s},
    {u"neutralScheme"_s, u"Neutral"_s, u"ニュートラル"_s, u"Нейтральные"_s, u"中性"_s},
    {u"vibrantScheme"_s, u"Vibrant"_s, u"ビブラント"_s, u"Яркие"_s, u"活力"_s},
    {u"expressiveScheme"_s, u"Expressive"_s, u"エクスプレッシブ"_s, u"Экспрессивные"_s, u"表现力"_s},
    {u"contentScheme"_s, u"Content"_s, u"コンテンツテーマ"_s, u"Контентная тема"_s, u"内容主题"_s},
    {u"rainbowScheme"_s, u"Rainbow"_s, u"レインボー"_s, u"Радужные"_s, u"彩虹"_s},
    {u"fruitSaladScheme"_s, u"FruitSalad"_s, u"フルーツサラダ"_s, u"Фруктовый микс"_s, u"果缤纷"_s},
    {u"restoreStrategy_compatible"_s, u"Compatible"_s, u"互換"_s, u"Совместимый"_s, u"兼容"_s},
    {u"restoreStrategy_override"_s, u"Override"_s, u"上書き"_s, u"Перезаписать"_s, u"覆盖"_s},
    {u"dashboard"_s, u"Dashboard"_s, u"ダッシュボード"_s, u"Панель управления"_s, u"仪表盘"_s},
    {u"account"_s, u"Account"_s, u"アカウント"_s, u"Аккаунт"_s, u"账号"_s},
    {u"tools"_s, u"Tools"_s, u"ツール"_s, u"Инструменты"_s, u"工具"_s},
    {u"en"_s, u"English"_s, u"英語"_s, u"Английский"_s, u"英语"_s},
    {u"ja"_s, u"Japanese"_s, u"日本語"_s, u"Японский"_s, u"日语"_s},
    {u"ru"_s, u"Russian"_s, u"ロシア語"_s, u"Русский"_s, u"俄语"_s},
    {u"zh_CN"_s, u"Simplified Chinese"_s, u"簡体字中国語"_s, u"Упрощенный китайский"_s, u"中文简体"_s},
    {u"currentProxy"_s, u"Current: {0}"_s, u"Current: {0}"_s, u"Current: {0}"_s, u"当前：{0}"_s},
    {u"groupCurrentProxy"_s, u"{0} · Current: {1}"_s, u"{0} · Current: {1}"_s, u"{0} · Current: {1}"_s, u"{0} · 当前：{1}"_s},
    {u"deleteMultipTip"_s, u"Are you sure you want to delete the selected {0}?"_s, u"選択された{0}を削除してもよろしいですか？"_s, u"Вы уверены, что хотите удалить выбранные {0}?"_s, u"确定删除选中的{0}吗？"_s},
    {u"deleteTip"_s, u"Are you sure you want to delete the current {0}?"_s, u"現在の{0}を削除してもよろしいですか？"_s, u"Вы уверены, что хотите удалить текущий {0}?"_s, u"确定删除当前{0}吗？"_s},
    {u"details"_s, u"{0} details"_s, u"{0}詳細"_s, u"Детали {0}"_s, u"{0}详情"_s},
    {u"emptyTip"_s, u"{0} cannot be empty"_s, u"{0}は空欄にできません"_s, u"{0} не может быть пустым"_s, u"{0}不能为空"_s},
    {u"existsTip"_s, u"Current {0} already exists"_s, u"現在の{0}は既に存在しています"_s, u"Текущий {0} уже существует"_s, u"{0}当前已存在"_s},
    {u"nullTip"_s, u"No {0} yet"_s, u"まだ{0}はありません"_s, u"{0} пока отсутствуют"_s, u"暂无{0}"_s},
    {u"numberTip"_s, u"{0} must be a number"_s, u"{0}は数字でなければなりません"_s, u"{0} должно быть числом"_s, u"{0}必须为数字"_s},
    {u"portTip"_s, u"{0} must be between 1024 and 49151"_s, u"{0} は 1024 から 49151 の間でなければなりません"_s, u"{0} должен быть числом от 1024 до 49151"_s, u"{0} 必须在 1024 到 49151 之间"_s},
    {u"urlTip"_s, u"{0} must be a url"_s, u"{0}はURLである必要があります"_s, u"{0} должен быть URL"_s, u"{0}必须为URL"_s},
    {u"invalidPolicy"_s, u"{0} is an invalid policy"_s, u"{0} は無効なポリシーです"_s, u"{0} является недопустимой политикой"_s, u"{0} 是一个无效的策略"_s},
    {u"invalidSubRule"_s, u"{0} is an invalid SUB_RULE"_s, u"{0} は無効なSUB_RULEです"_s, u"{0} является недопустимым подправилом"_s, u"{0} 是一个无效的SUB_RULE"_s},
    {u"invalidProxy"_s, u"{0} is an invalid proxy"_s, u"{0} は無効なプロキシです"_s, u"{0} является недопустимым прокси"_s, u"{0} 是一个无效的代理"_s},
    {u"invalidProxyProvider"_s, u"{0} is an invalid proxy provider"_s, u"{0} は無効なプロキシプロバイダーです"_s, u"{0} является недопустимым провайдером прокси"_s, u"{0} 是一个无效的代理集"_s},
    {u"selectedCountTitle"_s, u"{0} items have been selected"_s, u"{0} 項目が選択されています"_s, u"Выбрано {0} элементов"_s, u"已选择 {0} 项"_s},
    {u"marigoldAccount"_s, u"MARIGOLD Account"_s, u"MARIGOLD Account"_s, u"MARIGOLD Account"_s, u"MARIGOLD 账号"_s},
    {u"marigoldDescription"_s, u"MARIGOLD private acceleration client. After sign-in, subscriptions, plans, traffic, and node profiles sync automatically."_s, u"MARIGOLD private acceleration client. After sign-in, subscriptions, plans, traffic, and node profiles sync automatically."_s, u"MARIGOLD private acceleration client. After sign-in, subscriptions, plans, traffic, and node profiles sync automatically."_s, u"MARIGOLD 私有加速客户端，登录后自动同步套餐、流量和节点配置。"_s},
    {u"loginMarigold"_s, u"Sign in to MARIGOLD"_s, u"Sign in to MARIGOLD"_s, u"Sign in to MARIGOLD"_s, u"登录 MARIGOLD"_s},
    {u"loginRequiredMarigold"_s, u"Please sign in to your MARIGOLD account first"_s, u"Please sign in to your MARIGOLD account first"_s, u"Please sign in to your MARIGOLD account first"_s, u"请先登录 MARIGOLD 账号"_s},
    {u"loginRequiredToSubscribe"_s, u"Sign in to MARIGOLD in the client to get your subscription"_s, u"Sign in to MARIGOLD in the client to get your subscription"_s, u"Sign in to MARIGOLD in the client to get your subscription"_s, u"请在客户端内登录 MARIGOLD 账号获取订阅"_s},
    {u"syncingMarigoldSubscription"_s, u"Syncing MARIGOLD subscription"_s, u"Syncing MARIGOLD subscription"_s, u"Syncing MARIGOLD subscription"_s, u"正在同步 MARIGOLD 订阅"_s},
};

// load() changes state that outlives a test, so it is cleared on both sides: SetUp drops what
// another suite may have left, and TearDown leaves nothing for the next one.
class FixedTexts : public ::testing::Test {
protected:
    void SetUp() override { AppLocalizations::resetForTesting(); }
    void TearDown() override { AppLocalizations::resetForTesting(); }
};

// Walks locales in the outer loop and keys in the inner one, so each locale is loaded once for the
// whole table. The checks are EXPECT, so one wrong text does not hide the others, and the message
// names the key and locale.
TEST_F(FixedTexts, EachLocaleGivesItsText)
{
    // Rows without placeholders get these arguments too. In English "details" becomes "X details",
    // and "groupCurrentProxy" becomes "X · Current: Y".
    const QVariantList args{u"X"_s, u"Y"_s};
    for (const QString &locale : tableLocaleNames()) {
        // The dereference needs a name that localeForString can split. Names of four parts give an
        // empty optional, so a table name must have at most three.
        AppLocalizations::load(*localeForString(locale));
        for (const FixedText &row : kFixedTexts) {
            // The last branch takes whatever is not en, ja or ru. A further table locale would be
            // compared with the Chinese column until it gets its own column and branch.
            const QString expected = locale == u"en"_s ? row.en
                : locale == u"ja"_s                    ? row.ja
                : locale == u"ru"_s                    ? row.ru
                                                       : row.zhCN;
            // The expected template is formatted as well, because the lookup has already put the
            // arguments in. No row expects a bare "?", so a lookup that returned its first
            // argument would not match.
            EXPECT_EQ(lookupMessage(u"?"_s, row.key, args), formatMessage(expected, args))
                << row.key.toStdString() << " in " << locale.toStdString();
        }
    }
}

TEST_F(FixedTexts, SpotChecksPerLocale)
{
    AppLocalizations::load(*localeForString(u"en"_s));
    // This object is created once and serves all four locales below. Its getters read the current
    // locale at each call, so it needs no replacement after load().
    const AppLocalizations l10n;
    EXPECT_EQ(l10n.tip(), u"tip"_s);
    EXPECT_EQ(l10n.tun(), u"TUN"_s);
    EXPECT_EQ(l10n.ipcidr(), u"Ipcidr"_s);
    // The colon is the full-width character, in the English text too. An ASCII colon here would
    // not match.
    EXPECT_EQ(l10n.connectivity(), u"Connectivity："_s);
    // The argument is itself a localized text: mixedPort() gives "Mixed Port", which then takes
    // the place of {0}.
    EXPECT_EQ(l10n.portTip(l10n.mixedPort()), u"Mixed Port must be between 1024 and 49151"_s);
    // A null string inserts nothing and the rest of the template stays as it is, so the result
    // starts with the space that followed {0}.
    EXPECT_EQ(l10n.invalidPolicy(QString()), u" is an invalid policy"_s);
    EXPECT_EQ(l10n.emptyTip(l10n.mixedPort()), u"Mixed Port cannot be empty"_s);

    AppLocalizations::load(*localeForString(u"ja"_s));
    // Some ja texts are English, such as this one and the next, and that is the expected value.
    // The Japanese settings text below them shows that ja is really loaded.
    EXPECT_EQ(l10n.home(), u"Home"_s);
    EXPECT_EQ(l10n.nodes(), u"Nodes"_s);
    EXPECT_EQ(l10n.settings(), u"設定"_s);
    EXPECT_EQ(l10n.tun(), u"TUN"_s);
    // The en text is "Ipcidr", so the capitals tell the two locales apart even though both use
    // Latin letters.
    EXPECT_EQ(l10n.ipcidr(), u"IPCIDR"_s);
    EXPECT_EQ(l10n.ruleActionGeositeDesc(), u"Match domains within Geosite"_s);
    // Arguments fill placeholders by index: "Proxy" goes to {0} and "Tokyo 01" to {1}. The ja
    // template itself is English.
    EXPECT_EQ(l10n.groupCurrentProxy(u"Proxy"_s, u"Tokyo 01"_s), u"Proxy · Current: Tokyo 01"_s);
    // Adjacent literals join into one before the suffix applies, so the u prefix on the first
    // piece and the _s on the last hold for the whole text. The line breaks are part of the
    // expected value.
    EXPECT_EQ(l10n.locationPermissionGuide(),
              u"1. Open System Settings > Privacy & Security\n2. Choose Location Services\n"
              "3. Find and check MARIGOLD in the right list\n\n"
              "After completing the setup, return to the app and use it normally. Thank you for your cooperation."_s);

    AppLocalizations::load(*localeForString(u"ru"_s));
    EXPECT_EQ(l10n.tip(), u"подсказка"_s);
    EXPECT_EQ(l10n.ipcidr(), u"IPCIDR"_s);
    EXPECT_EQ(l10n.logcat(), u"Logcat"_s);
    EXPECT_EQ(l10n.details(u"X"_s), u"Детали X"_s);
    // The expected text is built from the same rule() getter, so this checks how the argument is
    // joined to the template and not the Russian word for it.
    EXPECT_EQ(l10n.nullTip(l10n.rule()), l10n.rule() + u" пока отсутствуют"_s);
    EXPECT_EQ(l10n.groupCurrentProxy(u"G"_s, u"N"_s), u"G · Current: N"_s);

    AppLocalizations::load(*localeForString(u"zh_CN"_s));
    EXPECT_EQ(l10n.settings(), u"设置"_s);
    // tun() and action_tun() belong to separate keys that must read the same here. In the other
    // three locales both are "TUN".
    EXPECT_EQ(l10n.tun(), u"虚拟网卡"_s);
    EXPECT_EQ(l10n.action_tun(), u"虚拟网卡"_s);
    EXPECT_EQ(l10n.ipcidr(), u"IP/掩码"_s);
    EXPECT_EQ(l10n.fallback(), u"Fallback"_s);
    EXPECT_EQ(l10n.url(), u"URL"_s);
    // The Chinese template begins with {0} and has no space after it, so the argument touches the
    // text that follows. The English template puts the argument in the middle instead.
    EXPECT_EQ(l10n.existsTip(u"SSID"_s), u"SSID当前已存在"_s);
    EXPECT_EQ(l10n.locationPermissionGuide(),
              u"1. 打开 系统设置 > 隐私与安全性\n2. 选择 定位服务\n3. 在右侧列表中找到并勾选 MARIGOLD\n\n"
              "完成设置后，返回应用即可正常使用。感谢您的配合。"_s);
}

} // namespace
} // namespace marigold
