/*
 * Turns the program's arguments into a `CommandLine` value: left as it is (the window), Help,
 * Version, Import of two databases, Photos over one or more databases, or Invalid with a
 * Portuguese message for the operator. `wantsCommandLine` first decides whether the arguments are
 * meant for the command line at all. `parseCommandLine` then checks the subcommand, parses that
 * subcommand's options with `QCommandLineParser`, and checks the quality, the paths and the skip
 * list. `versionText` and `helpText` give the texts shown for the Version and Help results.
 */
#include "cli/CommandLine.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "runs/PhotoBatches.h"

#ifndef IMPORTADOR_VERSION
// Used when the build does not define the version.
#define IMPORTADOR_VERSION "0.0"
#endif

namespace patrimonio {

namespace {

const QString kImport = QStringLiteral("importar");
const QString kPhotos = QStringLiteral("fotos");

bool isHelp(const QString& a) {
    return a == QLatin1String("-h") || a == QLatin1String("--help");
}
bool isVersion(const QString& a) {
    return a == QLatin1String("-v") || a == QLatin1String("--version");
}

// The returned value has only `command` and `error` set; every other field keeps its default.
CommandLine invalid(const QString& why) {
    CommandLine c;
    c.command = CommandLine::Command::Invalid;
    c.error = why;
    return c;
}

// The parser's own complaints come in English; the operator reads Portuguese.
QString parseError(const QCommandLineParser& parser, const QString& command) {
    // Unknown names come without dashes, so they are given back the way they would be typed: "x"
    // shows as -x and "foo" as --foo.
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        QStringList names;
        for (const QString& name : unknown)
            names << (name.size() == 1 ? u'-' + name : QStringLiteral("--") + name);
        return QStringLiteral("Opção desconhecida para \"%1\": %2.")
            .arg(command, names.join(QStringLiteral(", ")));
    }
    const QString text = parser.errorText();
    // The parser's message quotes the option in single quotes, and the first quoted span is taken.
    // With no quote the whole message stands in for the option, and any message not matched below
    // is returned in English as it is.
    const QRegularExpressionMatch quoted =
        QRegularExpression(QStringLiteral("'([^']*)'")).match(text);
    const QString option = quoted.hasMatch() ? quoted.captured(1) : text;
    if (text.startsWith(QLatin1String("Missing value")))
        return QStringLiteral("Falta o valor de %1.").arg(option);
    if (text.startsWith(QLatin1String("Unexpected value")))
        return QStringLiteral("%1 não leva valor.").arg(option);
    return text;
}

}  // namespace

bool wantsCommandLine(const QStringList& arguments) {
    // Only the program name, with no arguments, means the window.
    if (arguments.size() < 2) return false;
    const QString& first = arguments[1];
    // The toolkit's own window options (-platform, -style...) take a single dash.
    if (first.startsWith(u'-') && !first.startsWith(QLatin1String("--")) && !isHelp(first) &&
        !isVersion(first)) {
        return false;
    }
    return true;
}

CommandLine parseCommandLine(const QStringList& arguments) {
    CommandLine c;
    // When the arguments are not for the command line, the default-constructed value is returned
    // untouched.
    if (!wantsCommandLine(arguments)) return c;
    const QString& first = arguments[1];
    // Help and version are recognised here only as the first argument; a later -h is caught by the
    // parser below.
    if (isHelp(first)) {
        c.command = CommandLine::Command::Help;
        return c;
    }
    if (isVersion(first)) {
        c.command = CommandLine::Command::Version;
        return c;
    }
    if (first != kImport && first != kPhotos) {
        return invalid(
            QStringLiteral("Comando desconhecido: \"%1\". Os comandos são importar e fotos.")
                .arg(first));
    }
    const bool photos = first == kPhotos;

    QCommandLineParser parser;
    // A single-dash word is read as one long option, so "-qualidade" works like "--qualidade"
    // instead of being split into letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption quality(QStringLiteral("qualidade"), QString(), QStringLiteral("N"));
    const QCommandLineOption skip(QStringLiteral("ignorar"), QString(), QStringLiteral("LISTA"));
    const QCommandLineOption compact(QStringLiteral("compactar"));
    const QCommandLineOption restore(QStringLiteral("voltar-se-falhar"));
    const QCommandLineOption simulate(QStringLiteral("simular"));
    parser.addOption(help);
    parser.addOption(quality);
    parser.addOption(simulate);
    // Each command accepts only its own options: --ignorar or --compactar given to importar, or
    // --voltar-se-falhar given to fotos, is an unknown option and fails the parse.
    if (photos) {
        parser.addOption(skip);
        parser.addOption(compact);
    } else {
        parser.addOption(restore);
    }
    // The subcommand is removed because the parser takes the first entry as the program name and
    // all the rest as options or positionals.
    QStringList rest = arguments;
    rest.removeAt(1);
    if (!parser.parse(rest)) return invalid(parseError(parser, first));
    // Help is checked before the databases, so "fotos --help" with no database still gives Help
    // rather than an error.
    if (parser.isSet(help)) {
        c.command = CommandLine::Command::Help;
        return c;
    }
    c.simulate = parser.isSet(simulate);

    if (parser.isSet(quality)) {
        c.quality = parser.value(quality);
        bool ok = false;
        const int q = c.quality.toInt(&ok);
        // The pattern keeps out signs, spaces and more than three digits, which `toInt` alone
        // would accept, such as "+60". "000" passes as 0, "101" fails the range check, and
        // `c.quality` keeps the text exactly as typed.
        if (!QRegularExpression(QStringLiteral("^[0-9]{1,3}$")).match(c.quality).hasMatch() ||
            !ok || q > 100) {
            return invalid(QStringLiteral("--qualidade espera um número inteiro de 0 a 100, a "
                                          "\"% Compressão\" da janela; \"%1\" não é.")
                               .arg(c.quality));
        }
    }
    QStringList positional;
    for (const QString& p : parser.positionalArguments()) {
        // A single blank argument rejects the whole line, even when other paths are present.
        if (p.trimmed().isEmpty())
            return invalid(QStringLiteral("Um caminho de banco está vazio."));
        // A path typed in the shell is meant from its folder; the server, which opens the
        // databases of an import, would take it from its own.
        positional << (QFileInfo(p).isRelative() ? QDir::current().absoluteFilePath(p) : p);
    }
    if (photos) {
        if (positional.isEmpty()) {
            return invalid(
                QStringLiteral("Falta o banco: importador fotos BANCO... (um ou mais)."));
        }
        c.command = CommandLine::Command::Photos;
        c.databases = positional;
        // When --ignorar is absent the value is empty, and it goes through `isValidSkipList` like
        // any other value.
        c.skipList = parser.value(skip);
        c.compact = parser.isSet(compact);
        if (!isValidSkipList(c.skipList)) {
            return invalid(QStringLiteral("--ignorar espera os códigos dos bens como números "
                                          "inteiros separados por vírgulas, por exemplo "
                                          "9,30,105,1010; \"%1\" não é assim.")
                               .arg(c.skipList));
        }
        return c;
    }
    // Importar needs exactly two paths, and the message reports how many were given.
    if (positional.size() != 2) {
        return invalid(QStringLiteral("importar pede dois bancos, ORIGEM e DESTINO (o banco com "
                                      "as informações e o banco a ser atualizado); %1 dado(s).")
                           .arg(positional.size()));
    }
    c.command = CommandLine::Command::Import;
    c.source = positional[0];
    c.target = positional[1];
    c.restoreOnFailure = parser.isSet(restore);
    return c;
}

QString versionText() {
    return QStringLiteral("importador %1").arg(QStringLiteral(IMPORTADOR_VERSION));
}

// The exit codes, file names and defaults described here are not produced in this file, so this
// text has to be kept in step with the code that produces them.
QString helpText() {
    return QStringLiteral(
        "Uso:\n"
        "  importador\n"
        "      abre a janela.\n"
        "  importador importar ORIGEM DESTINO [--qualidade N] [--voltar-se-falhar] [--simular]\n"
        "      importa sem janela: esvazia as tabelas do patrimônio de DESTINO (o banco a ser\n"
        "      atualizado) e as preenche com as de ORIGEM (o banco com as informações), com as\n"
        "      fotos recompactadas. Os dois bancos são abertos pelo servidor em 127.0.0.1/3052.\n"
        "  importador fotos BANCO... [--ignorar LISTA] [--qualidade N] [--compactar]\n"
        "                   [--simular]\n"
        "      apenas trata o tamanho das imagens de PAT_BEM, sem janela, em cada BANCO, um\n"
        "      depois do outro. Cada banco é aberto pelo caminho, sem o servidor: nenhum\n"
        "      cliente do servidor pode estar ligado a ele.\n"
        "  importador --help | --version\n"
        "\n"
        "Opções:\n"
        "  --qualidade N        a \"% Compressão\" das fotos, de 0 a 100 (padrão 60).\n"
        "  --voltar-se-falhar   (importar) se a importação parar ou falhar depois de começar a\n"
        "                       excluir, volta o banco a ser atualizado ao que era antes, pela\n"
        "                       cópia feita no início. Sem ela, responde \"Não\": o banco fica\n"
        "                       como está e o caminho da cópia é mostrado.\n"
        "  --ignorar LISTA      (fotos) códigos dos bens a deixar de fora, números inteiros\n"
        "                       separados por vírgulas: 9,30,105,1010.\n"
        "  --compactar          (fotos) depois de uma passagem que gravou fotos, compacta o\n"
        "                       arquivo do banco. Sem ela, responde \"Não\".\n"
        "  --simular            executa tudo sem alterar nada: a importação trabalha numa\n"
        "                       cópia de trabalho do banco a ser atualizado, feita pelo\n"
        "                       servidor ao lado dele e removida ao fim; as fotos são\n"
        "                       recompactadas só na memória. Cada linha do relatório sai\n"
        "                       marcada [Simulação]. Custa o tempo de uma importação e o\n"
        "                       espaço de uma cópia do banco. Nunca sai com o código 4.\n"
        "  -h, --help           mostra esta ajuda.\n"
        "  -v, --version        mostra a versão.\n"
        "\n"
        "O que a janela mostraria (textos de situação, linhas do log, mensagens) sai na saída\n"
        "padrão; o progresso da execução inteira e o tempo que falta saem na saída de erro.\n"
        "Perguntas não esperam ninguém: cada uma recebe sua resposta padrão, \"Não\", salvo a\n"
        "opção que diz \"Sim\". Ctrl+C (SIGINT) ou SIGTERM param a execução onde nada fica pela\n"
        "metade, como fechar a janela.\n"
        "\n"
        "Arquivos: os da janela (Imagens_Antes, Imagens_Depois, Bancos_Antes,\n"
        "Log_Imagens_Com_Erro.txt) e, de cada execução, Log_Execucao_<data>_<hora>.txt com todo\n"
        "o seu texto, na pasta dos arquivos do programa: junto ao executável quando este\n"
        "usuário pode gravar ali, senão ~/Importador patrimônio/.\n"
        "\n"
        "Códigos de saída:\n"
        "  0    tudo feito.\n"
        "  1    feito, mas linhas foram recusadas ou fotos não foram tratadas (listadas).\n"
        "  2    argumentos inválidos.\n"
        "  3    não pôde começar: um banco não abre, a conferência antes da exclusão recusou,\n"
        "       a pasta dos arquivos não pode ser gravada. Nada foi mudado.\n"
        "  4    parado (SIGTERM) ou falhou no meio da execução.\n"
        "  130  parado por SIGINT (Ctrl+C).\n"
        "  Com vários bancos vale o mais grave, nesta ordem: 130, 4, 3, 1, 0.\n");
}

}  // namespace patrimonio
