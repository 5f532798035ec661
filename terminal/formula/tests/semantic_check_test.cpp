/*
 * Runs short formula programs through the semantic check and pins which names a statement may read
 * or assign, where an error points and which subgraph a statement gets by default. Table rows are
 * parsed afresh, so they share no state. Default subgraphs are assigned to a statement list that
 * has already passed the check.
 */
#include "formula/semantic_check.h"

#include <gtest/gtest.h>

#include "formula/formula_error.h"
#include "formula/parser.h"
#include "formula_test_util.h"

namespace formula_engine {
namespace {

using testing::CompileError;

TEST(SemanticCheckTest, DefinedNamesAndReservedNames) {
  struct Row {
    const char* input;
    const char* error;  // empty when accepted
  };
  // Names resolve in statement order: `X := X + 1;` fails alone but passes after `X := 1;`.
  // Messages carry the upper-cased name, so `c : 1;` reports 'C'. A line called MA can be read
  // beside a call to MA.
  const Row rows[] = {
      {"X := 1; Y := X + C;", ""},
      {"Y := X + 1; X := 1;", "undefined identifier 'X'"},
      {"X := X + 1;", "undefined identifier 'X'"},
      {"X := 1; X := X + 1;", ""},
      {"CLOSE := 1;", "cannot assign to reserved name 'CLOSE'"},
      {"c : 1;", "cannot assign to reserved name 'C'"},
      {"FOO(1);", ""},
      {"A : OBV;", "undefined identifier 'OBV'"},
      {"MA : C; B : MA(C, 5) + MA;", ""},
      {"x := 1; y : X;", ""},
      {"A : AND;", "undefined identifier 'AND'"},
      {"A : ISLASTBAR + INDEXADV + INDEXDEC + PERIOD + DATE + TIME + AMOUNT + VOL + VOLUME + V;", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.input);
    EXPECT_EQ(CompileError(row.input), row.error);
  }
}

TEST(SemanticCheckTest, ErrorCarriesTheStatementPosition) {
  StatementList statements = Parser(Lexer("A : 1;\n  B : 2 + ZZ;")).ParseProgram();
  try {
    CheckProgram(statements);
    ADD_FAILURE() << "no error";
  } catch (const SemanticError& error) {
    EXPECT_EQ(error.kind(), "SemanticError");
    EXPECT_EQ(error.pos().line, 2);
    // Column 3 is the B that opens the statement; the undefined ZZ itself sits at column 11.
    EXPECT_EQ(error.pos().column, 3);
  }
}

TEST(SemanticCheckTest, ReservedNames) {
  for (const char* name : {"C", "CLOSE", "O", "OPEN", "H", "HIGH", "L", "LOW", "V", "VOL", "VOLUME", "AMOUNT",
                           "DATE", "TIME", "PERIOD", "ISLASTBAR", "INDEXADV", "INDEXDEC"}) {
    EXPECT_TRUE(IsReservedName(name)) << name;
  }
  EXPECT_FALSE(IsReservedName("c"));  // the lexer upper-cases before this is asked
  EXPECT_FALSE(IsReservedName("MA"));
}

TEST(SemanticCheckTest, DefaultSubgraphs) {
  struct Row {
    const char* input;
    std::vector<int> subgraphs;
    std::vector<bool> has_subgraph;
  };
  // An inherited subgraph leaves has_subgraph false: in the third row D takes 3 from B, not 0 from
  // A.
  const Row rows[] = {
      {"A : C, SUBGRAPH2; B : O;", {2, 2}, {true, false}},
      {"A : C; B : O;", {0, 0}, {false, false}},
      {"A : C, SUBGRAPH0; B : O, SUBGRAPH3; D : H;", {0, 3, 3}, {true, true, false}},
      {"X := C; A : C, SUBGRAPH4;", {0, 4}, {false, true}},  // assignments untouched
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.input);
    StatementList statements = Parser(Lexer(row.input)).ParseProgram();
    CheckProgram(statements);
    AssignDefaultSubgraph(statements);
    // Must be fatal, because the loop below indexes the row's vectors by statement number.
    ASSERT_EQ(statements.size(), row.subgraphs.size());
    for (std::size_t k = 0; k < statements.size(); ++k) {
      EXPECT_EQ(statements[k].style.subgraph, row.subgraphs[k]) << "statement " << k;
      EXPECT_EQ(statements[k].style.has_subgraph, row.has_subgraph[k]) << "statement " << k;
    }
  }
}

}  // namespace
}  // namespace formula_engine
