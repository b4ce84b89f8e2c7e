/*
 * Tests CliFrontEnd, which answers the program's questions from options fixed at construction
 * instead of asking a person. It writes questions and errors to err and records every message in
 * order. The third option field decides whether info goes to out or to err, and the last
 * constructor argument turns on a progress bar drawn on err. OnMissingIsOk turns the words "skip"
 * and "stop" into an answer.
 */
#include "cli_front_end.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kvx::cli {
namespace {

// AskOkCancel prints the question with a Russian note saying whether it was skipped or stopped.
// messages() keeps questions, errors and info in the order they were raised.
TEST(CliFrontEnd, AnswersFromOptionsAndPrintsMessages) {
  std::ostringstream out, err;
  CliFrontEnd skip({std::filesystem::path("a.ESR"), true, true}, out, err, false);
  EXPECT_EQ(skip.AskEsrFileName("/dest"), std::filesystem::path("a.ESR"));
  EXPECT_TRUE(skip.AskOkCancel("Файл x не найден"));
  skip.ShowError("Ошибка");
  skip.ShowInfo("Готово");
  EXPECT_EQ(out.str(), "Готово\n");
  EXPECT_EQ(err.str(), "Файл x не найден (пропущено)\nОшибка\n");
  EXPECT_EQ(skip.messages(), (std::vector<std::string>{"Файл x не найден", "Ошибка", "Готово"}));

  std::ostringstream out2, err2;
  CliFrontEnd stop({std::nullopt, false, false}, out2, err2, false);
  EXPECT_EQ(stop.AskEsrFileName("/dest"), std::nullopt);
  EXPECT_FALSE(stop.AskOkCancel("Файл y не найден"));
  stop.ShowInfo("Готово");
  EXPECT_EQ(out2.str(), "");  // kept off standard output, which holds the JSON
  EXPECT_EQ(err2.str(), "Файл y не найден (остановлено)\nГотово\n");
}

// Without the bar flag, the progress calls write nothing. With it, each message starts from a
// carriage return, the bar is redrawn after it, and ProgressEnd leaves a trailing \r.
TEST(CliFrontEnd, ProgressBarOnlyWhenAskedAndClearedBeforeMessages) {
  std::ostringstream out, err;
  CliFrontEnd quiet({}, out, err, false);
  quiet.ProgressStart(10);
  quiet.ProgressSet(5);
  quiet.ProgressEnd();
  EXPECT_EQ(err.str(), "");

  CliFrontEnd bar({}, out, err, true);
  bar.ProgressStart(4);
  bar.ProgressSet(2);
  EXPECT_NE(err.str().find("] 2/4"), std::string::npos);
  bar.ShowError("Ошибка");
  const std::string text = err.str();
  // The message starts on a cleared line, not glued to the bar.
  EXPECT_NE(text.find("\rОшибка\n"), std::string::npos);
  bar.ProgressSet(3);  // drawn again below the message
  EXPECT_NE(err.str().find("] 3/4", text.size()), std::string::npos);
  bar.ProgressEnd();
  EXPECT_EQ(err.str().back(), '\r');
}

// Any word other than "skip" or "stop" throws std::invalid_argument.
TEST(CliFrontEnd, OnMissingAnswers) {
  EXPECT_TRUE(OnMissingIsOk("skip"));
  EXPECT_FALSE(OnMissingIsOk("stop"));
  EXPECT_THROW(OnMissingIsOk("maybe"), std::invalid_argument);
}

}  // namespace
}  // namespace kvx::cli
