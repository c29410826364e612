#include "PasswordOption.h"

#include "TerminalInput.h"

QString PasswordOption(const QString& given, QTextStream& err)
{
    if (given != QLatin1String("-")) {
        err << "Предупреждение: пароль в командной строке видят другие пользователи компьютера; "
               "укажите вместо него \"-\", и он будет прочитан со стандартного ввода.\n"
            << Qt::flush;
        return given;
    }
    // The prompt goes past the stream: what the stream holds goes first.
    err.flush();
    return TerminalInput::ReadPassword(QStringLiteral("Пароль: "));
}
