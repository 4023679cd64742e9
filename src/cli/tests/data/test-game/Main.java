package testgame;

import java.lang.management.ManagementFactory;

// A stand-in for the game: prints what it was started with, then ends with the code that
// -Dgame.exit asks for, after sleeping -Dgame.sleep seconds.
public class Main {
  public static void main(String[] args) throws Exception {
    System.out.println("started");
    System.out.println("pid:" + ProcessHandle.current().pid());
    for (String word : ManagementFactory.getRuntimeMXBean().getInputArguments()) System.out.println("jvm:" + word);
    for (String word : args) System.out.println("arg:" + word);
    for (String name : new String[] {"java.class.path", "java.library.path", "java.specification.version",
                                     "log4j2.formatMsgNoLookups", "user.dir"}) {
      System.out.println("prop:" + name + "=" + System.getProperty(name));
    }
    System.out.println("env:INST_NAME=" + System.getenv("INST_NAME"));
    System.out.println("env:CORVANE_LAUNCHER_GAME_COMMAND=" + System.getenv("CORVANE_LAUNCHER_GAME_COMMAND"));
    System.out.flush();
    long sleep = Long.getLong("game.sleep", 0L);
    if (sleep > 0) Thread.sleep(sleep * 1000);
    System.exit(Integer.getInteger("game.exit", 0));
  }
}
